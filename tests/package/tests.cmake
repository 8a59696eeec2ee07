# Installs the libraries into a scratch prefix and builds a program against the installed CMake
# package and pkg-config file; the program includes every installed header on its own.
set(loquo_package_flags "")
if(LOQUO_SANITIZE)
    set(loquo_package_flags "-fsanitize=address,undefined")
endif()
add_test(NAME package_consumer
    COMMAND ${CMAKE_COMMAND}
        -DBUILD_DIR=${PROJECT_BINARY_DIR}
        -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/package-check
        -DCONSUMER_DIR=${CMAKE_CURRENT_LIST_DIR}/consumer
        -DEXTRA_FLAGS=${loquo_package_flags}
        -DQt6_DIR=${Qt6_DIR}
        -P ${CMAKE_CURRENT_LIST_DIR}/check.cmake)
set_tests_properties(package_consumer PROPERTIES
    ENVIRONMENT "${LOQUO_TEST_ENVIRONMENT};ASAN_OPTIONS=detect_leaks=0" TIMEOUT 600)
