# Copyright (C) 2026 The Loquo developers
# SPDX-License-Identifier: LGPL-2.1-or-later

# The plugin test links its server plugins into the executable as static Qt plugins.
target_compile_definitions(tst_loquoserverplugin PRIVATE QT_STATICPLUGIN)
