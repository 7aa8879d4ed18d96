# Run at install time: a desktop entry (the program's, the thumbnailer's) with the installed program's own
# path in TryExec= and Exec=. The desktop looks a bare name up on its own PATH, which lacks a prefix that was
# not on it when the session began (~/.local/bin made by the first install): files then open with nothing
# and thumbnails never come, with no word. The path is the prefix given to the install; a staged install
# (DESTDIR) names where the files go at the end, not the stage.
#   KV_ENTRY          the entry as the source tree holds it, naming the program by its bare name
#   KV_ENTRY_PROGRAM  that bare name
#   KV_ENTRY_DEST     where under the prefix the entry goes (share/applications, share/thumbnailers)
#   KV_ENTRY_STAGE    a folder of the build tree to stage the written entry in
get_filename_component(_kv_prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
set(_kv_program "${_kv_prefix}/bin/${KV_ENTRY_PROGRAM}")

# TryExec= is a plain string; Exec= takes the program as a word, double-quoted where it holds a reserved
# character, and "%" stands for itself only as "%%". The key file's own escape doubles each backslash.
set(_kv_word "${_kv_program}")
if(_kv_word MATCHES "[^A-Za-z0-9_./+,:@=-]")
    string(REPLACE "\\" "\\\\" _kv_word "${_kv_word}")
    string(REPLACE "\"" "\\\"" _kv_word "${_kv_word}")
    string(REPLACE "`" "\\`" _kv_word "${_kv_word}")
    string(REPLACE "$" "\\$" _kv_word "${_kv_word}")
    set(_kv_word "\"${_kv_word}\"")
endif()
string(REPLACE "%" "%%" _kv_word "${_kv_word}")
string(REPLACE "\\" "\\\\" _kv_word "${_kv_word}")
string(REPLACE "\\" "\\\\" _kv_try "${_kv_program}")

file(READ "${KV_ENTRY}" _kv_entry)
string(REPLACE "\nTryExec=${KV_ENTRY_PROGRAM}\n" "\nTryExec=${_kv_try}\n" _kv_entry "${_kv_entry}")
string(REPLACE "\nExec=${KV_ENTRY_PROGRAM} " "\nExec=${_kv_word} " _kv_entry "${_kv_entry}")
if(NOT _kv_entry MATCHES "\nTryExec=/" OR NOT _kv_entry MATCHES "\nExec=\"?/")
    message(FATAL_ERROR "${KV_ENTRY}: no TryExec= or Exec= line naming ${KV_ENTRY_PROGRAM}")
endif()
# Staged in a folder of this destination's own, so that installs of one build tree to two prefixes at once
# do not write each other's entry.
get_filename_component(_kv_name "${KV_ENTRY}" NAME)
string(MD5 _kv_key "$ENV{DESTDIR}${_kv_prefix}")
set(_kv_stage "${KV_ENTRY_STAGE}/entry-${_kv_key}")
set(_kv_made "${_kv_stage}/${_kv_name}")
file(WRITE "${_kv_made}" "${_kv_entry}")
file(INSTALL DESTINATION "${_kv_prefix}/${KV_ENTRY_DEST}" TYPE FILE FILES "${_kv_made}")
file(REMOVE_RECURSE "${_kv_stage}")
