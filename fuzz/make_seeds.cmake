# Fills CORPUS_DIR/<target> with seeds taken from the data directory DATA_DIR:
# rules.json for the rules reader, the font descriptions, every picture, and the data
# directory's own file names (with a few relative paths made from them) for the path check.
file(REMOVE_RECURSE ${CORPUS_DIR})
file(MAKE_DIRECTORY ${CORPUS_DIR}/fuzz_rules ${CORPUS_DIR}/fuzz_font ${CORPUS_DIR}/fuzz_image ${CORPUS_DIR}/fuzz_path)

file(COPY ${DATA_DIR}/rules.json DESTINATION ${CORPUS_DIR}/fuzz_rules)

file(GLOB fonts ${DATA_DIR}/*.json)
list(REMOVE_ITEM fonts ${DATA_DIR}/rules.json)
file(COPY ${fonts} DESTINATION ${CORPUS_DIR}/fuzz_font)

file(GLOB pictures ${DATA_DIR}/*.png)
file(COPY ${pictures} DESTINATION ${CORPUS_DIR}/fuzz_image)

file(GLOB_RECURSE names RELATIVE ${DATA_DIR} ${DATA_DIR}/*)
set(n 0)
foreach(name ${names})
  foreach(form "${name}" "./${name}" "sub/../${name}" "../${name}")
    file(WRITE ${CORPUS_DIR}/fuzz_path/seed${n} "${form}")
    math(EXPR n "${n} + 1")
  endforeach()
endforeach()
