; The per-user Windows installer of MivoChord_Volume_Converter, built by
; scripts/build-windows.sh with makensis (-INPUTCHARSET UTF8). It installs
; both programs, the read-me and the licences into the user's programs folder
; (%LOCALAPPDATA%\Programs\MivoChord_Volume_Converter) without administrator
; rights, adds a Start-menu entry and an entry in Apps & features, and its
; uninstaller removes all of that again: the files the installer put there
; (one list, installer-files.nsh, for the install and the uninstall), then
; the folders it made, where empty. An upgrade goes into the folder of the
; first install. Neither replaces nor removes a file of its own that is in
; use (a running program, or a file another program holds open): both ask
; to close it, and in silent mode end with status 2, having changed nothing.
; Japanese on a Japanese system, English on any other.
;
; Defined on the command line: VERSION (four numbers), COMMIT (the commit the
; programs were built from), STAGE (the folder of the files, as in the zip),
; OUTFILE, SIZE_KB (what the files take).

; A 64-bit installer for 64-bit programs (Unicode).
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "FileFunc.nsh"
; MIVO_INSTALL_FILES, MIVO_CHECK_FILES, MIVO_REMOVE_FILES, MIVO_IF_FILE_LEFT.
!include "${STAGE}\..\installer-files.nsh"

!define APP "MivoChord_Volume_Converter"
!define DISPLAY_NAME "MivoChord 音量変換"
!define PUBLISHER "the MivoChord_Volume_Converter authors"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP}"

Name "${DISPLAY_NAME}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${APP}"
; An upgrade goes where the first install went (its /D= or directory page).
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${APP} ${VERSION}"

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey /LANG=1041 "ProductName" "${APP}"
VIAddVersionKey /LANG=1041 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1041 "LegalCopyright" "Copyright (c) 2026 ${PUBLISHER} (MIT License)"
VIAddVersionKey /LANG=1041 "FileDescription" "${DISPLAY_NAME} セットアップ"
VIAddVersionKey /LANG=1041 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1041 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1041 "Comments" "commit ${COMMIT}"

!define MUI_ICON "${STAGE}\..\installer.ico"
!define MUI_UNICON "${STAGE}\..\installer.ico"
!define MUI_FINISHPAGE_RUN "$INSTDIR\${APP}.exe"

; LICENSE.txt with each paragraph on one line (build-windows.sh), which the
; page wraps to its width.
!insertmacro MUI_PAGE_LICENSE "${STAGE}\..\licence-page.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The installer speaks the user's interface language where it has it, and
; the first one otherwise: English on any system that is not Japanese, as
; the programs do.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Japanese"

; --- A file in use ------------------------------------------------------------
; The desktop program holds this mutex while it runs (app/NativePortMsw.cpp);
; a running mivo-convert.exe, and any file of ours another program holds
; open, shows as a file that cannot be opened for writing. Windows replaces
; and removes none of them, so the install and the uninstall first check
; every file they would replace or remove: the user is asked to close what
; holds it (Retry or Cancel); in silent mode, or on Cancel, they end with
; status 2 before anything is changed.
!define RUNNING_MUTEX "MivoChord_Volume_Converter.Running"
!define EXIT_FILE_IN_USE 2

LangString ProgramRunningText ${LANG_JAPANESE} "${DISPLAY_NAME} が実行中です。$\r$\n終了してから「再試行」を押して下さい。"
LangString ProgramRunningText ${LANG_ENGLISH} "${DISPLAY_NAME} is running.$\r$\nClose it, then press Retry."
LangString FileInUseText ${LANG_JAPANESE} "$R1 は他のプログラムが使用中です。$\r$\nそのプログラムを終了してから「再試行」を押して下さい。"
LangString FileInUseText ${LANG_ENGLISH} "$R1 is in use by another program.$\r$\nClose that program, then press Retry."
LangString ProgramNotRemovedText ${LANG_JAPANESE} "$INSTDIR のファイルを削除できませんでした。アンインストールの登録は残します。"
LangString ProgramNotRemovedText ${LANG_ENGLISH} "The files in $INSTDIR could not be removed; the uninstall entry is kept."

!macro IN_USE_CHECKS UN
; Sets $R0 to 1 when the desktop program runs or a file of ours is in use
; ($R1 the first one), to 0 otherwise. The uninstaller leaves out
; uninstall.exe: while it runs, it is its own.
Function ${UN}TestInUse
  StrCpy $R0 0
  StrCpy $R1 ""
  System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${RUNNING_MUTEX}") p .r1'
  StrCmp $1 0 files
  System::Call 'kernel32::CloseHandle(p r1)'
  StrCpy $R0 1
  Return
  files:
  !insertmacro MIVO_CHECK_FILES "${UN}"
  !if "${UN}" == ""
    Push "$INSTDIR\uninstall.exe"
    Call TestHeldOpen
  !endif
FunctionEnd

; Sets $R0 to 1 (and $R1 to the file) when the file on the stack is there
; and cannot be opened for writing (appending nothing leaves it as it is).
Function ${UN}TestHeldOpen
  Exch $2
  StrCmp $R0 1 done
  IfFileExists "$2" 0 done
  ClearErrors
  FileOpen $3 "$2" a
  IfErrors 0 +4
  StrCpy $R0 1
  StrCpy $R1 "$2"
  Goto done
  FileClose $3
  done:
  Pop $2
FunctionEnd

Function ${UN}WaitUntilFree
  check:
  Call ${UN}TestInUse
  StrCmp $R0 0 free
  IfSilent stop
  StrCmp $R1 "" running
  ${GetFileExt} "$R1" $4
  StrCmp $4 "exe" running
  MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(FileInUseText)" IDRETRY check
  Goto stop
  running:
  MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(ProgramRunningText)" IDRETRY check
  stop:
  SetErrorLevel ${EXIT_FILE_IN_USE}
  Quit
  free:
FunctionEnd
!macroend
!insertmacro IN_USE_CHECKS ""
!insertmacro IN_USE_CHECKS "un."

; --- The folders the first install made ---------------------------------------
; The uninstall key's CreatedFolder names the outermost folder the first
; install made for $INSTDIR ($INSTDIR itself, or a parent such as the user's
; programs folder or that of a /D= path); the uninstall removes the folders
; from $INSTDIR up to it, each only when empty. Empty when $INSTDIR was
; there.
Function RecordCreatedFolder
  ReadRegStr $4 HKCU "${UNINSTALL_KEY}" "CreatedFolder"
  IfErrors 0 done
  StrCpy $4 "$INSTDIR"
  StrCpy $5 ""
  up:
  IfFileExists "$4\*.*" found
  StrCpy $5 "$4"
  ${GetParent} "$4" $4
  StrCmp $4 "" found up
  found:
  WriteRegStr HKCU "${UNINSTALL_KEY}" "CreatedFolder" "$5"
  done:
FunctionEnd

; Removes $INSTDIR and the folders above it up to $R2 (CreatedFolder), each
; only when empty.
Function un.RemoveFolders
  StrCpy $4 "$INSTDIR"
  up:
  RMDir "$4"
  StrCmp $R2 "" done
  StrCmp $4 $R2 done
  ${GetParent} "$4" $4
  StrCmp $4 "" done up
  done:
FunctionEnd

Function .onInit
  SetShellVarContext current
  Call WaitUntilFree
FunctionEnd

; --- The uninstaller and its copy --------------------------------------------
; Windows does not let a program remove its own file, so the uninstaller
; works from a copy of itself in the temporary folder. Started plainly, the
; uninstaller hands over to such a copy at once (~nsuA.tmp\Un.exe, NSIS's
; own) and returns 0 before it is done. Started in place (with _?=, as Apps &
; features and the quiet uninstall string start it), it runs its copy
; itself, waits for it and ends with its status, so that a deployment tool
; learns whether the uninstall happened; the copy is removed with the
; temporary folder; uninstall.exe and the folders go once the uninstaller
; has ended (cmd.exe removes them a moment later).
Function un.onInit
  SetShellVarContext current
  StrCmp "$EXEPATH" "$INSTDIR\uninstall.exe" 0 copy
  Call un.RunCopyAndWait
  copy:
  Call un.WaitUntilFree
FunctionEnd

Function un.RunCopyAndWait
  ReadRegStr $R2 HKCU "${UNINSTALL_KEY}" "CreatedFolder"
  InitPluginsDir
  CopyFiles /SILENT "$EXEPATH" "$PLUGINSDIR\Un.exe"
  StrCpy $1 ""
  IfSilent 0 +2
  StrCpy $1 "/S "
  ClearErrors
  ExecWait '"$PLUGINSDIR\Un.exe" $1_?=$INSTDIR' $0
  IfErrors 0 +2
  StrCpy $0 1
  Delete "$PLUGINSDIR\Un.exe"
  StrCmp $0 0 0 done
  ; Everything else is gone: this program's file and the folders from
  ; $INSTDIR up to CreatedFolder go once it has ended.
  StrCpy $5 'ping -n 3 127.0.0.1 >nul & del /f /q "$INSTDIR\uninstall.exe"'
  StrCpy $4 "$INSTDIR"
  up:
  StrCpy $5 '$5 & rmdir "$4"'
  StrCmp $R2 "" spawn
  StrCmp $4 $R2 spawn
  ${GetParent} "$4" $4
  StrCmp $4 "" spawn up
  spawn:
  ; Started in the temporary folder: a folder that is a program's current
  ; one cannot be removed.
  SetOutPath "$TEMP"
  ExecShell "open" "$SYSDIR\cmd.exe" '/d /c $5' SW_HIDE
  done:
  SetErrorLevel $0
  Quit
FunctionEnd

Section
  ; Again: the program may have been started, or another folder chosen,
  ; since the installer started.
  Call WaitUntilFree
  Call RecordCreatedFolder
  !insertmacro MIVO_INSTALL_FILES
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\${DISPLAY_NAME}.lnk" "$INSTDIR\${APP}.exe"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${DISPLAY_NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${APP}.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  ; In place, so that the caller is told how the uninstall ended.
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" _?=$INSTDIR'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S _?=$INSTDIR'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Only what the installer put there: a folder the user chose that holds
; other files keeps them. The programs go first: when a file cannot be
; removed after all (held open since the check), everything still there
; stays, the entry in Apps & features with it, so that the uninstall can be
; run again, and the uninstall ends with status 2.
Section "Uninstall"
  Call un.WaitUntilFree
  ReadRegStr $R2 HKCU "${UNINSTALL_KEY}" "CreatedFolder"
  !insertmacro MIVO_REMOVE_FILES
  !insertmacro MIVO_IF_FILE_LEFT not_removed
  Delete "$SMPROGRAMS\${DISPLAY_NAME}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; Started plainly, this copy can remove uninstall.exe; run by
  ; un.RunCopyAndWait, not yet (it does).
  Delete "$INSTDIR\uninstall.exe"
  Call un.RemoveFolders
  Return
  not_removed:
  SetErrorLevel ${EXIT_FILE_IN_USE}
  MessageBox MB_ICONSTOP "$(ProgramNotRemovedText)" /SD IDOK
  Abort
SectionEnd
