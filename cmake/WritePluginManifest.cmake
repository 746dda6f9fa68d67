# Writes the manifest of a plug-in folder: KERVANO_MANIFEST_FOLDER/plugins.sha256, one line
# "<SHA-256>  <name>" per file named in KERVANO_MANIFEST_FILES (names separated by "|"), as
# sha256sum writes them. Run by the build for the build tree and by the install for the folder
# installed (after its files are in place: installing rewrites their run paths).
string(REPLACE "|" ";" names "${KERVANO_MANIFEST_FILES}")
set(text "")
foreach(name IN LISTS names)
  file(SHA256 "${KERVANO_MANIFEST_FOLDER}/${name}" hash)
  string(APPEND text "${hash}  ${name}\n")
endforeach()
file(WRITE "${KERVANO_MANIFEST_FOLDER}/plugins.sha256" "${text}")
