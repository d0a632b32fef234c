# Assembles every program under programs/ (ca65 + ld65 from cc65) into build/programs/<name>.bin.
find_program(CA65 ca65 REQUIRED)
find_program(LD65 ld65 REQUIRED)

set(TAVI3_PROGRAMS_DIR ${CMAKE_SOURCE_DIR}/programs)
set(TAVI3_IMAGES_DIR ${CMAKE_BINARY_DIR}/programs)
file(GLOB_RECURSE TAVI3_PROGRAM_SOURCES CONFIGURE_DEPENDS ${TAVI3_PROGRAMS_DIR}/*.s)

set(TAVI3_IMAGES)
foreach(source ${TAVI3_PROGRAM_SOURCES})
  get_filename_component(name ${source} NAME_WE)
  set(object ${TAVI3_IMAGES_DIR}/${name}.o)
  set(image ${TAVI3_IMAGES_DIR}/${name}.bin)
  add_custom_command(
    OUTPUT ${image}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TAVI3_IMAGES_DIR}
    COMMAND ${CA65} -I ${TAVI3_PROGRAMS_DIR} -o ${object} ${source}
    COMMAND ${LD65} -C ${TAVI3_PROGRAMS_DIR}/tavi3.cfg -o ${image} ${object}
    DEPENDS ${source} ${TAVI3_PROGRAMS_DIR}/tavi3.inc ${TAVI3_PROGRAMS_DIR}/tavi3.cfg
    COMMENT "Assembling ${name}.bin"
    VERBATIM)
  list(APPEND TAVI3_IMAGES ${image})
endforeach()
add_custom_target(programs ALL DEPENDS ${TAVI3_IMAGES})
