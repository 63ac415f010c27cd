# Writes the metainfo from its template: cmake -DTEMPLATE=... -DOUTPUT=... -DPROJECT_VERSION=...
# -DVORN_RELEASE_DATE=... [-DVORN_SCREENSHOT_URL=...] -P metainfo.cmake, or included by the build.
# AppStream takes screenshots only as web addresses: the screenshot goes in once the picture
# (dist/screenshot.png, installed beside the data) is published at VORN_SCREENSHOT_URL.
set(VORN_SCREENSHOTS "")
if(VORN_SCREENSHOT_URL)
  set(VORN_SCREENSHOTS "  <screenshots>
    <screenshot type=\"default\">
      <caption>A hero strikes at the overlord while the party's health shows below</caption>
      <image type=\"source\" width=\"1280\" height=\"720\">${VORN_SCREENSHOT_URL}</image>
    </screenshot>
  </screenshots>
")
endif()
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
