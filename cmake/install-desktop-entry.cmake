# Run by `cmake --install`: writes the application menu's desktop entry once
# the prefix is known, its Exec the installed launcher's absolute path
# double-quoted by the desktop entry rules, and installs it.
# In: ENTRY_TEMPLATE, ENTRY_NAME, ENTRY_ICON, ENTRY_FILE (a scratch file),
# BIN_DIR and DATA_DIR (relative to the prefix).
set(exec "${CMAKE_INSTALL_PREFIX}/${BIN_DIR}/brasvel")
# Inside the quotes '\', '"', '`' and '$' get a backslash and '%' is doubled;
# the key file's own escaping then doubles every backslash.
string(REPLACE "\\" "\\\\" exec "${exec}")
string(REPLACE "\"" "\\\"" exec "${exec}")
string(REPLACE "`" "\\`" exec "${exec}")
string(REPLACE "$" "\\$" exec "${exec}")
string(REPLACE "%" "%%" exec "${exec}")
string(REPLACE "\\" "\\\\" exec "${exec}")
file(READ "${ENTRY_TEMPLATE}" entry)
string(REPLACE "@EXEC@" "\"${exec}\"" entry "${entry}")
string(REPLACE "@NAME@" "${ENTRY_NAME}" entry "${entry}")
string(REPLACE "@ICON@" "${ENTRY_ICON}" entry "${entry}")
file(WRITE "${ENTRY_FILE}" "${entry}")
file(INSTALL "${ENTRY_FILE}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${DATA_DIR}/applications")
