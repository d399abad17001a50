# ccache, with paths inside the source tree rewritten relative, so every clone of the
# repository reuses the objects of the others (JUCE lives outside the tree and hashes alike).
# A one-word launcher script, because JUCE's helper build forwards the launcher as one argument.
find_program(TESSALINE_CCACHE ccache)
if(TESSALINE_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(launcher "${CMAKE_BINARY_DIR}/ccache-launcher.sh")
    file(WRITE "${launcher}" "#!/bin/sh\n"
        "export CCACHE_BASEDIR='${CMAKE_CURRENT_SOURCE_DIR}'\n"
        "export CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime\n"
        "export CCACHE_NOHASHDIR=1\n"
        "# The locale is part of every cache key; fix it so any caller's environment finds the same objects.\n"
        "export LANG=C.UTF-8\n"
        "unset LC_ALL LC_CTYPE LC_MESSAGES\n"
        "exec '${TESSALINE_CCACHE}' \"$@\"\n")
    file(CHMOD "${launcher}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    set(CMAKE_C_COMPILER_LAUNCHER "${launcher}" CACHE STRING "")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${launcher}" CACHE STRING "")
endif()
