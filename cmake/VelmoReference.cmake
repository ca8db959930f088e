# The reference of the Velmo package: doxygen over exactly the headers the package installs
# (`velmo_public_headers` of cmake/VelmoPackage.cmake), written as HTML to docs/reference/ in the
# build tree. `cmake --build build --target docs` builds it; the test `public_header_reference`
# fails on any doxygen warning, an undocumented public member included.

find_package(Doxygen)
if(NOT DOXYGEN_FOUND)
    if(VELMO_TESTING)
        message(FATAL_ERROR "doxygen is needed for the public header reference test (scripts/install-deps.sh)")
    endif()
    return()
endif()

set(VELMO_REFERENCE_DIR ${PROJECT_BINARY_DIR}/docs/reference)
set(VELMO_REFERENCE_INPUT "")
foreach(header ${velmo_public_headers})
    string(APPEND VELMO_REFERENCE_INPUT " \\\n                         \"${PROJECT_SOURCE_DIR}/${header}\"")
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/docs/Doxyfile.in ${PROJECT_BINARY_DIR}/docs/Doxyfile @ONLY)

add_custom_target(docs COMMAND Doxygen::doxygen ${PROJECT_BINARY_DIR}/docs/Doxyfile
                  COMMENT "Writing the Velmo reference to ${VELMO_REFERENCE_DIR}/html" VERBATIM)
if(VELMO_TESTING)
    add_test(NAME public_header_reference COMMAND Doxygen::doxygen ${PROJECT_BINARY_DIR}/docs/Doxyfile)
    set_tests_properties(public_header_reference PROPERTIES LABELS docs)
endif()
