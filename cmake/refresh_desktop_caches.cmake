# Run at install time (install(SCRIPT …)) by every component that brings file types or a desktop entry: a
# prefix of this machine (no DESTDIR) gets its MIME and desktop caches refreshed, so that the file browser
# knows our types (and asks the thumbnailer for them) and the program at once. A packaged install (DESTDIR)
# leaves that to the package's triggers.
if("$ENV{DESTDIR}" STREQUAL "")
    find_program(_kv_update_mime update-mime-database)
    find_program(_kv_update_desktop update-desktop-database)
    if(_kv_update_mime AND IS_DIRECTORY "${CMAKE_INSTALL_PREFIX}/share/mime/packages")
        execute_process(COMMAND ${_kv_update_mime} "${CMAKE_INSTALL_PREFIX}/share/mime")
    endif()
    if(_kv_update_desktop AND IS_DIRECTORY "${CMAKE_INSTALL_PREFIX}/share/applications")
        execute_process(COMMAND ${_kv_update_desktop} "${CMAKE_INSTALL_PREFIX}/share/applications")
    endif()
endif()
