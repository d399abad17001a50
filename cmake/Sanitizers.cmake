# TESSALINE_SANITIZE: the whole build, JUCE included, under AddressSanitizer and UndefinedBehaviorSanitizer,
# with libFuzzer's edge counters in every object so the fuzz targets see inside the framework's parsers
# too. Meant for a build folder of its own (`make check-asan`, `make fuzz`); the Release build never
# includes this file.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TESSALINE_SANITIZE needs clang (libFuzzer ships with it): configure with CC=clang CXX=clang++")
endif()

# Every UB check stops the process at its first report, as ASan does, so no finding scrolls past
# unnoticed in a passing run. The "undefined" group leaves float-divide-by-zero out, and so do we:
# IEEE arithmetic defines the answer (an infinity or a NaN), and it is the values that reach the
# audio path or a file that the tests check.
set(TESSALINE_SANITIZER_FLAGS
    -fsanitize=address,undefined
    -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)

# One exception, in the framework: MemoryBlock::matches hands two empty blocks' null pointers to
# memcmp with a length of zero, which the nonnull attribute forbids but no C library reads from.
# Comparing two empty states is routine (the tests do it), so the check would stop every run there.
#
# The list is named relative to the build folder, where Ninja runs every compile: ccache (4.7) keeps
# an unknown option's path in its key as written, so an absolute one made every object of a fresh
# clone a miss, however warm the cache. Its name carries a digest of its text, so a changed list
# cannot be served objects built with the old one.
set(ignorelist_text
    "[nonnull-attribute]\n"
    "# juce::MemoryBlock::matches (const void*, size_t) const\n"
    "fun:_ZNK4juce11MemoryBlock7matchesEPKvm\n")
string(CONCAT ignorelist_text ${ignorelist_text})
string(MD5 ignorelist_digest "${ignorelist_text}")
string(SUBSTRING "${ignorelist_digest}" 0 12 ignorelist_digest)
set(TESSALINE_SANITIZER_IGNORELIST "sanitizer-ignorelist-${ignorelist_digest}.txt")
file(WRITE "${CMAKE_BINARY_DIR}/${TESSALINE_SANITIZER_IGNORELIST}" "${ignorelist_text}")
if(NOT CMAKE_GENERATOR MATCHES "Ninja")
    # Other generators compile from each target's own folder.
    set(TESSALINE_SANITIZER_IGNORELIST "${CMAKE_BINARY_DIR}/${TESSALINE_SANITIZER_IGNORELIST}")
endif()

add_compile_options(${TESSALINE_SANITIZER_FLAGS} -fsanitize-ignorelist=${TESSALINE_SANITIZER_IGNORELIST}
                    -fsanitize=fuzzer-no-link)
add_link_options(${TESSALINE_SANITIZER_FLAGS})

# Comparison tracing stays in our own code. In the framework's objects it cost two fifths of every
# fuzz execution (its string and XML code compares character by character), for operands the
# mutator rarely needs: the framework's parsers compare against single characters, which plain
# mutation finds, while the magic values worth solving (names, keywords, numbers) sit in our
# parsers. The edge counters stay, so new paths inside the framework still count as progress.
# Called from the folder that compiles the framework, once its place is known.
function(tessaline_limit_framework_coverage juce_dir)
    file(GLOB juce_module_sources "${juce_dir}/modules/*/*.cpp")
    set_source_files_properties(${juce_module_sources} PROPERTIES COMPILE_OPTIONS "-fno-sanitize-coverage=trace-cmp")
endfunction()
