# Builds the oscillator kernel for arm64 as a project of its own (cmake/arm64) when Debian's
# cross compiler is there, and registers the test that runs it under emulation. The test is
# registered either way: without the tools it skips, or fails when CI=true.
find_program(TESSALINE_AARCH64_CXX aarch64-linux-gnu-g++)
set(TESSALINE_ARM64_DIR "${CMAKE_BINARY_DIR}/arm64")

if(TESSALINE_AARCH64_CXX AND EXISTS "/usr/src/googletest/googletest/CMakeLists.txt")
    include(ExternalProject)
    ExternalProject_Add(arm64-kernel
        SOURCE_DIR "${CMAKE_SOURCE_DIR}/cmake/arm64"
        BINARY_DIR "${TESSALINE_ARM64_DIR}"
        CMAKE_ARGS
            -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/aarch64-linux-gnu.cmake
            -DCMAKE_BUILD_TYPE=Release
            -DTESSALINE_SOURCE_DIR=${CMAKE_SOURCE_DIR}
            -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
            -DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER}
        # The sources live in the main tree, so the sub-build must look at them every time.
        BUILD_ALWAYS TRUE
        BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --parallel 2
        INSTALL_COMMAND "")
endif()

add_test(NAME OscillatorKernel.Arm64UnderEmulation
    COMMAND bash "${CMAKE_SOURCE_DIR}/scripts/arm64-kernel-test.sh" "${TESSALINE_ARM64_DIR}")
set_tests_properties(OscillatorKernel.Arm64UnderEmulation PROPERTIES SKIP_RETURN_CODE 77)
