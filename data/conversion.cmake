# The silent sound of the menu video, made by FFmpeg at build time.
find_program(SLIDORA_FFMPEG ffmpeg REQUIRED)
add_custom_command(
    OUTPUT ${SLIDORA_PROGRAM_DIR}/nosound.mp3
    COMMAND ${SLIDORA_FFMPEG} -nostdin -v error -y -f lavfi -i anullsrc=r=48000:cl=stereo -t 3
            -c:a libmp3lame -b:a 64k ${SLIDORA_PROGRAM_DIR}/nosound.mp3
    COMMENT "Making nosound.mp3"
    VERBATIM)
add_custom_target(slidora_conversion_data DEPENDS ${SLIDORA_PROGRAM_DIR}/nosound.mp3)
install(FILES ${SLIDORA_PROGRAM_DIR}/nosound.mp3 DESTINATION ${SLIDORA_INSTALL_PROGRAM_DIR})
add_dependencies(slidora_data slidora_conversion_data)
