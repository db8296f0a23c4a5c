# The shell's shipped files: the preview's starting picture and the compiled language catalogues.
add_custom_command(
    OUTPUT ${SLIDORA_PROGRAM_DIR}/ini.bmp
    COMMAND slidora_make_ini_picture ${SLIDORA_PROGRAM_DIR}/ini.bmp
    DEPENDS slidora_make_ini_picture
    COMMENT "Drawing ini.bmp")
set(slidora_app_files ${SLIDORA_PROGRAM_DIR}/ini.bmp)
foreach(language fr sp de)
    set(ts ${CMAKE_SOURCE_DIR}/translations/slidora_${language}.ts)
    set(qm ${SLIDORA_PROGRAM_DIR}/translations/slidora_${language}.qm)
    add_custom_command(
        OUTPUT ${qm}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${SLIDORA_PROGRAM_DIR}/translations
        COMMAND Qt6::lrelease -silent ${ts} -qm ${qm}
        DEPENDS ${ts}
        COMMENT "Compiling the ${language} catalogue")
    list(APPEND slidora_app_files ${qm})
endforeach()
add_custom_target(slidora_app_data DEPENDS ${slidora_app_files})
install(FILES ${SLIDORA_PROGRAM_DIR}/ini.bmp DESTINATION ${SLIDORA_INSTALL_PROGRAM_DIR})
install(DIRECTORY ${SLIDORA_PROGRAM_DIR}/translations DESTINATION ${SLIDORA_INSTALL_PROGRAM_DIR}
        FILES_MATCHING PATTERN "slidora_*.qm")
add_dependencies(slidora_data slidora_app_data)
