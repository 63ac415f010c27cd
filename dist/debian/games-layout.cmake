# Run by CPack on the staged package tree: Debian keeps games in /usr/games, and strips the
# notes that plain strip leaves. The data directory share/vorn is as near to games/ as to bin/,
# so the programs find it the same way.
set(root ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr)
if(NOT EXISTS ${root}/bin)
  message(FATAL_ERROR "no ${root}/bin to move to games/")
endif()
file(RENAME ${root}/bin ${root}/games)
foreach(program vorn vorn-sim)
  execute_process(COMMAND ${CPACK_VORN_STRIP} --remove-section=.comment --remove-section=.note ${root}/games/${program}
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
