# TESSALINE_SANITIZE_THREAD: the whole build, JUCE included, under ThreadSanitizer, for a build folder of
# its own (`make check-tsan`). Races between the audio thread, the tuning worker, the bank builder and
# the threads a host restores or edits from show up here; the Release build never includes this file.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TESSALINE_SANITIZE_THREAD needs clang: configure with CC=clang CXX=clang++")
endif()
if(TESSALINE_SANITIZE)
    message(FATAL_ERROR "ThreadSanitizer cannot share a build with AddressSanitizer: use a folder of its own")
endif()

add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
add_link_options(-fsanitize=thread)
