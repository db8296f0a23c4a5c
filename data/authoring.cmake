# The plain menu picture and the cover picture, drawn by our own tool into the program folder's "temp".
set(slidora_menu_pictures
    ${SLIDORA_PROGRAM_DIR}/temp/background.bmp
    ${SLIDORA_PROGRAM_DIR}/temp/backgroundp.bmp)
add_custom_command(
    OUTPUT ${slidora_menu_pictures}
    COMMAND slidora_make_menu_pictures ${SLIDORA_PROGRAM_DIR}/temp
    DEPENDS slidora_make_menu_pictures
    COMMENT "Drawing the menu pictures"
    VERBATIM)
add_custom_target(slidora_menu_pictures DEPENDS ${slidora_menu_pictures})
install(FILES ${slidora_menu_pictures} DESTINATION ${SLIDORA_INSTALL_PROGRAM_DIR}/temp)
add_dependencies(slidora_data slidora_menu_pictures)
