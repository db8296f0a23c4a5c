# The user guide Help, Content opens when no "slidora.chm" lies in the work folder: one page per
# language with a catalogue, copied from docs/guide into the program folder's "help".
set(slidora_guides)
foreach(page slidora.html slidora_fr.html slidora_sp.html slidora_de.html guide.css)
    set(guide ${SLIDORA_PROGRAM_DIR}/help/${page})
    add_custom_command(
        OUTPUT ${guide}
        COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/docs/guide/${page} ${guide}
        DEPENDS ${CMAKE_SOURCE_DIR}/docs/guide/${page}
        VERBATIM)
    list(APPEND slidora_guides ${guide})
endforeach()
add_custom_target(slidora_help_data DEPENDS ${slidora_guides})
add_dependencies(slidora_data slidora_help_data)
install(FILES ${slidora_guides} DESTINATION ${SLIDORA_INSTALL_PROGRAM_DIR}/help)
