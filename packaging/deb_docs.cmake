# Run by cpack once the files are staged (CPACK_PRE_BUILD_SCRIPTS): gives a Debian package
# the documents Debian's policy asks for: the manual page compressed, the copyright file, and
# the changelog compressed. Other generators get the tree as it was installed.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
if(EXISTS "${root}/${CPACK_PACKAGING_INSTALL_PREFIX}")
  set(root "${root}/${CPACK_PACKAGING_INSTALL_PREFIX}")
endif()
set(docs "${root}/share/doc/talveno")

# gzip -9n: the best compression, and no name or time in the header, so the bytes are the
# same on every build.
function(compress file)
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${file} failed")
  endif()
endfunction()

compress("${root}/share/man/man1/talveno.1")
# Both name the package's contact, CPACK_PACKAGE_CONTACT.
foreach(name copyright changelog)
  configure_file("${CPACK_TALVENO_PACKAGING_DIR}/${name}" "${docs}/${name}" @ONLY)
endforeach()
compress("${docs}/changelog")
