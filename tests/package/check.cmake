# cmake -P script run by the package_consumer test.
file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")

execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}"
    RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "installing failed")
endif()

# One translation unit per installed header, so each must compile on its own.
file(GLOB headers RELATIVE "${prefix}/include/Loquo" "${prefix}/include/Loquo/*.h")
if(NOT headers)
    message(FATAL_ERROR "no headers were installed")
endif()
set(sources)
foreach(header IN LISTS headers)
    if(header MATCHES "_p\\.h$")
        message(FATAL_ERROR "private header installed: ${header}")
    endif()
    string(MAKE_C_IDENTIFIER "${header}" name)
    file(WRITE "${WORK_DIR}/generated/${name}.cpp" "#include <${header}>\n")
    list(APPEND sources "${WORK_DIR}/generated/${name}.cpp")
endforeach()
file(WRITE "${WORK_DIR}/generated/sources.cmake" "set(HEADER_SOURCES \"${sources}\")\n")

execute_process(COMMAND ${CMAKE_COMMAND} -S "${CONSUMER_DIR}" -B "${WORK_DIR}/build"
        "-DCMAKE_PREFIX_PATH=${prefix}" "-DQt6_DIR=${Qt6_DIR}" "-DCMAKE_CXX_FLAGS=${EXTRA_FLAGS}"
        "-DGENERATED=${WORK_DIR}/generated/sources.cmake"
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "configuring the consumer against the installed package failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build "${WORK_DIR}/build" --parallel 4 RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "building the consumer against the installed package failed")
endif()
execute_process(COMMAND "${WORK_DIR}/build/consumer" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the consumer built with the CMake package failed")
endif()

# The pkg-config file must name the right folders after installing into another prefix.
find_program(PKG_CONFIG pkg-config REQUIRED)
execute_process(COMMAND ${CMAKE_COMMAND} -E env "PKG_CONFIG_PATH=${prefix}/lib/pkgconfig"
        ${PKG_CONFIG} --cflags-only-I loquo
    OUTPUT_VARIABLE cflags RESULT_VARIABLE result OUTPUT_STRIP_TRAILING_WHITESPACE)
file(GLOB pc_files "${prefix}/lib*/pkgconfig/loquo.pc" "${prefix}/lib/*/pkgconfig/loquo.pc")
if(NOT pc_files)
    message(FATAL_ERROR "loquo.pc was not installed")
endif()
list(GET pc_files 0 pc_file)
get_filename_component(pc_dir "${pc_file}" DIRECTORY)
execute_process(COMMAND ${CMAKE_COMMAND} -E env "PKG_CONFIG_PATH=${pc_dir}" ${PKG_CONFIG} --variable=includedir loquo
    OUTPUT_VARIABLE includedir RESULT_VARIABLE result OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT result EQUAL 0 OR NOT EXISTS "${includedir}/loquoglobal.h")
    message(FATAL_ERROR "pkg-config's includedir '${includedir}' does not hold the headers")
endif()
