# `make install` / `cmake --install`: the emulator and its tools, our BASIC image and its example
# programs, what writing a program needs (the include file, the linker configuration, an example
# source), and the manual pages. `make deb` packs the same with CPack.
install(TARGETS tavi3 tavi3-trace tavi3-dis tavi3-check RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(TAVI3_DATA ${CMAKE_INSTALL_DATADIR}/tavi3)
install(FILES ${TAVI3_IMAGES_DIR}/basic.bin DESTINATION ${TAVI3_DATA})
install(DIRECTORY programs/basic/examples/ DESTINATION ${TAVI3_DATA}/examples FILES_MATCHING PATTERN "*.bas")
install(FILES programs/tavi3.inc programs/tavi3.cfg programs/examples/hello.s DESTINATION ${TAVI3_DATA})
# The pages name the installed files by their full path, so they are made for this prefix.
set(TAVI3_DATA_DIR ${CMAKE_INSTALL_FULL_DATADIR}/tavi3)
foreach(page tavi3 tavi3-tools)
  configure_file(man/${page}.1.in man/${page}.1 @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/man/${page}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
install(FILES man/tavi3-trace.1 man/tavi3-dis.1 man/tavi3-check.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES LICENSE README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavi3)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "tavi3 developers <tavi3@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "TAVI-3 emulator for the Linux console, with its BASIC and tools")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Emulates the TAVI-3, a small 8-bit computer whose processor takes the 6502's opcodes but\n"
  "follows rules of its own, in a terminal; with a small integer BASIC, a tracer, a\n"
  "disassembler and an opcode check for programs assembled with ca65.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION otherosfs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The tools check and list programs that cc65 assembles.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS cc65)
set(CPACK_STRIP_FILES ON)
include(CPack)
