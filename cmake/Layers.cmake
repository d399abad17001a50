# The project's folders as libraries, each linking only the ones below it, so a call that runs back
# up the layers fails to link (tests/app/LayeringTest.cpp checks the includes the same way).
#
# JUCE is compiled once, in the plug-in's shared code. The layers are compiled with exactly the
# flags that code is compiled with (so their objects are the ones it would have built: renders stay
# the same to the bit), and they find the framework's symbols in it at link time: the lowest layer
# names the shared code as a link-only dependency, which closes a cycle of static libraries that
# CMake repeats on every link line.

add_library(TessalineFrameworkFlags INTERFACE)
target_include_directories(TessalineFrameworkFlags INTERFACE $<TARGET_PROPERTY:Tessaline,INCLUDE_DIRECTORIES>)
target_compile_definitions(TessalineFrameworkFlags INTERFACE $<TARGET_PROPERTY:Tessaline,COMPILE_DEFINITIONS>)
target_compile_options(TessalineFrameworkFlags INTERFACE $<TARGET_PROPERTY:Tessaline,COMPILE_OPTIONS>)
# The property above loses which folders are system headers; these keep their warnings out.
target_link_libraries(TessalineFrameworkFlags INTERFACE clap_juce_extensions PkgConfig::TESSALINE_SYSLIBS)

set(TESSALINE_LAYERS "")

# tessaline_add_layer(<folder> [<the layer just below>])
function(tessaline_add_layer name)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${name}/*.cpp")
    set(target tessaline_${name})
    add_library(${target} STATIC ${sources})
    set_target_properties(${target} PROPERTIES
        POSITION_INDEPENDENT_CODE TRUE
        VISIBILITY_INLINES_HIDDEN TRUE
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
    target_link_libraries(${target} PRIVATE TessalineFrameworkFlags)
    if(ARGC GREATER 1)
        target_link_libraries(${target} PUBLIC tessaline_${ARGV1})
    else()
        target_link_libraries(${target} INTERFACE $<LINK_ONLY:Tessaline>)
    endif()
    list(APPEND TESSALINE_LAYERS ${name})
    set(TESSALINE_LAYERS ${TESSALINE_LAYERS} PARENT_SCOPE)
endfunction()
