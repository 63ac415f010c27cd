# Fills CORPUS_DIR/<target> with seeds taken from the data directory DATA_DIR:
# rules.json for the rules reader, the font descriptions, every picture (all PNG, of several
# colour types), two settings files, two saved runs, and the data
# directory's own file names (with a few relative paths made from them) for the path check.
file(REMOVE_RECURSE ${CORPUS_DIR})
file(MAKE_DIRECTORY ${CORPUS_DIR}/fuzz_rules ${CORPUS_DIR}/fuzz_font ${CORPUS_DIR}/fuzz_image ${CORPUS_DIR}/fuzz_path
     ${CORPUS_DIR}/fuzz_settings ${CORPUS_DIR}/fuzz_saved_run)

# Settings as the game saves them, and as a hand edit may leave them.
file(WRITE ${CORPUS_DIR}/fuzz_settings/saved "{\n  \"fullscreen\" : true,\n  \"muted\" : false,\n  \"volume\" : 60\n}\n")
file(WRITE ${CORPUS_DIR}/fuzz_settings/edited "// mine\n{\"volume\": 100, \"muted\": true, \"zoom\": 2.5e1}")

# A run as the game saves it, and as a hand edit may leave it.
file(WRITE ${CORPUS_DIR}/fuzz_saved_run/saved
     "{\n  \"battles_won\" : 2,\n  \"learnt\" : \n  [\n    \"revive\",\n    \"heal\"\n  ],\n  \"level\" : 60\n}\n")
file(WRITE ${CORPUS_DIR}/fuzz_saved_run/edited
     "// mine\n{\"level\": 20, \"battles_won\": 0, \"learnt\": [\"act_smart\", \"spare_12\"], \"note\": 1e3}")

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

# The shipped pictures are all 8-bit RGBA: ImageMagick re-encodes a small one into every
# other colour type, depth and interlacing the decoder takes, so the fuzzer starts from each.
find_program(CONVERT convert)
function(png_seed name)
  execute_process(COMMAND ${CONVERT} ${DATA_DIR}/status.png ${ARGN} RESULT_VARIABLE failed)
  if(failed)
    message(WARNING "convert could not make the ${name} seed")
  endif()
endfunction()
if(CONVERT)
  set(out ${CORPUS_DIR}/fuzz_image)
  png_seed(palette -type Palette PNG8:${out}/palette.png)
  png_seed(gray -colorspace Gray -define png:color-type=0 -depth 8 ${out}/gray.png)
  png_seed(gray1 -type Bilevel ${out}/gray1.png)
  png_seed(gray_alpha -colorspace Gray -define png:color-type=4 -depth 8 ${out}/gray_alpha.png)
  png_seed(rgb -alpha off PNG24:${out}/rgb.png)
  png_seed(rgba16 -depth 16 PNG64:${out}/rgba16.png)
  png_seed(interlaced -interlace PNG PNG32:${out}/interlaced.png)
endif()
