# Assembles every program under programs/ (ca65 + ld65 from cc65) into build/programs/<name>.bin.
#
# Each image passes through tavi3-check before it is published: an instruction this machine does
# not carry out fails the build with "programs/x.s:12: PHA does nothing on this machine". ld65
# writes <name>.unchecked and its debug file; only a checked image is copied to <name>.bin, so a
# failed check never leaves an image that looks up to date.
find_program(CA65 ca65 REQUIRED)
find_program(LD65 ld65 REQUIRED)

set(TAVI3_PROGRAMS_DIR ${CMAKE_SOURCE_DIR}/programs)
set(TAVI3_IMAGES_DIR ${CMAKE_BINARY_DIR}/programs)
file(GLOB_RECURSE TAVI3_PROGRAM_SOURCES CONFIGURE_DEPENDS ${TAVI3_PROGRAMS_DIR}/*.s)
# Included parts: any of them may be used by any program, so each program depends on all.
file(GLOB_RECURSE TAVI3_PROGRAM_INCLUDES CONFIGURE_DEPENDS ${TAVI3_PROGRAMS_DIR}/*.inc)

set(TAVI3_IMAGES)
set(TAVI3_IMAGE_NAMES)
foreach(source ${TAVI3_PROGRAM_SOURCES})
  get_filename_component(name ${source} NAME_WE)
  if(name IN_LIST TAVI3_IMAGE_NAMES)
    message(FATAL_ERROR "Two programs would both make ${name}.bin: rename ${source}")
  endif()
  list(APPEND TAVI3_IMAGE_NAMES ${name})
  # Relative to the project, so that messages read "programs/basic/basic.s:12: ...".
  file(RELATIVE_PATH relative_source ${CMAKE_SOURCE_DIR} ${source})
  set(base ${TAVI3_IMAGES_DIR}/${name})
  set(image ${base}.bin)
  # A program with a linker configuration of its own beside it (our BASIC) is linked as it runs,
  # checked so, and packed by tavi3-pack into an image that unpacks itself.
  get_filename_component(source_dir ${source} DIRECTORY)
  if(EXISTS ${source_dir}/${name}.cfg)
    file(RELATIVE_PATH relative_cfg ${CMAKE_SOURCE_DIR} ${source_dir}/${name}.cfg)
    set(publish COMMAND $<TARGET_FILE:tavi3-pack> ${base}.unchecked ${image})
    set(tools tavi3-check tavi3-pack ${source_dir}/${name}.cfg)
  else()
    set(relative_cfg programs/tavi3.cfg)
    set(publish COMMAND ${CMAKE_COMMAND} -E copy ${base}.unchecked ${image})
    set(tools tavi3-check)
  endif()
  add_custom_command(
    OUTPUT ${image}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TAVI3_IMAGES_DIR}
    COMMAND ${CA65} -g -I programs -o ${base}.o ${relative_source}
    COMMAND ${LD65} -C ${relative_cfg} --dbgfile ${base}.dbg -o ${base}.unchecked ${base}.o
    COMMAND $<TARGET_FILE:tavi3-check> ${base}.dbg ${base}.unchecked
    ${publish}
    DEPENDS ${source} ${TAVI3_PROGRAM_INCLUDES} ${TAVI3_PROGRAMS_DIR}/tavi3.cfg ${tools}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    COMMENT "Assembling and checking ${name}.bin"
    VERBATIM)
  list(APPEND TAVI3_IMAGES ${image})
  # One target per image, so that `make run` can build our BASIC alone: a broken example program
  # must not keep the emulator from starting.
  add_custom_target(image_${name} DEPENDS ${image})
endforeach()
add_custom_target(programs ALL DEPENDS ${TAVI3_IMAGES})
