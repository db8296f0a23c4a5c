# The example presentation behind `slidora --demo`, written at build time through LibreOffice by the
# project's own presentation maker (tests/recording): two slides, fade-ins started by a click, after the
# previous one and with it, and a tone played as the first slide appears. Without the office's SDK there
# is no maker and no example.
if(TARGET slidora_uno_common)
    set(slidora_demo ${SLIDORA_PROGRAM_DIR}/examples/demo.pptx)
    add_custom_command(
        OUTPUT ${slidora_demo}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${SLIDORA_PROGRAM_DIR}/examples
        COMMAND make_presentation ${slidora_demo} "tone;click:0.8:0;after:0.8:0|with:1.2:0"
        DEPENDS make_presentation
        COMMENT "Making the example presentation"
        VERBATIM)
    add_custom_target(slidora_demo_data DEPENDS ${slidora_demo})
    add_dependencies(slidora_data slidora_demo_data)
    install(FILES ${slidora_demo} DESTINATION ${SLIDORA_INSTALL_PROGRAM_DIR}/examples)
endif()
