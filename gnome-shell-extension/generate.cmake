# Writes one form of the extension into OUT_DIR: extension.js from the form's
# head, the interface XML, bridge.js and the form's tail; metadata.json with the
# form's shell versions. Run by the build with -D FORM=legacy|module -D SRC_DIR
# -D OUT_DIR -D UUID.
file(READ ${SRC_DIR}/${FORM}-head.js head)
file(READ ${SRC_DIR}/io.github.quillbin.Quillbin.Shell1.xml interface_xml)
file(READ ${SRC_DIR}/bridge.js bridge)
file(READ ${SRC_DIR}/${FORM}-tail.js tail)
# The XML goes in a template literal: no backquote or ${ may be in it.
if(interface_xml MATCHES "[`]|[$][{]")
  message(FATAL_ERROR "The interface XML may not hold a backquote or a dollar sign before a brace")
endif()
file(WRITE ${OUT_DIR}/extension.js.new
  "${head}\nconst INTERFACE_XML = `${interface_xml}`;\n\n${bridge}${tail}")
file(COPY_FILE ${OUT_DIR}/extension.js.new ${OUT_DIR}/extension.js ONLY_IF_DIFFERENT)
file(REMOVE ${OUT_DIR}/extension.js.new)

if(FORM STREQUAL "legacy")
  set(QUILLBIN_EXTENSION_SHELL_VERSIONS "\"42\", \"43\", \"44\"")
else()
  set(QUILLBIN_EXTENSION_SHELL_VERSIONS "\"45\", \"46\", \"47\", \"48\", \"49\"")
endif()
set(QUILLBIN_EXTENSION_UUID ${UUID})
configure_file(${SRC_DIR}/metadata.json.in ${OUT_DIR}/metadata.json @ONLY)
