; NSIS's own removal of a folder tree, "RMDir /r", as the benchmark's yardstick for the whole removal:
; the same ini file, Start-menu folder, desktop shortcut, program folders and install record that
; Uninstall.exe removes. scripts/bench.sh builds it with makensis, the paths given as definitions.
Unicode true
SilentInstall silent
RequestExecutionLevel admin
Name "rmdir"
OutFile "${OUT}"

Section
  Delete "${INI}"
  RMDir /r "${STARTMENU}"
  Delete "${SHORTCUT}"
  RMDir /r "${PARENT}"
  DeleteRegKey HKLM "${RECORD}"
SectionEnd
