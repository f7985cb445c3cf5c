; The per-user Windows installer of MivoChord_Volume_Converter, built by
; scripts/build-windows.sh with makensis (-INPUTCHARSET UTF8). It installs
; both programs, the read-me and the licences into the user's programs folder
; (%LOCALAPPDATA%\Programs\MivoChord_Volume_Converter) without administrator
; rights, adds a Start-menu entry and an entry in Apps & features, and its
; uninstaller removes all of that again. An upgrade goes into the folder of
; the first install. Neither replaces nor removes a running program: both
; ask to close it, and in silent mode end with status 2, having changed
; nothing. Japanese on a Japanese system, English on any other.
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

; --- A running program ------------------------------------------------------
; The desktop program holds this mutex while it runs (app/NativePortMsw.cpp);
; a running mivo-convert.exe shows as a program file that cannot be opened
; for writing. Windows replaces and removes neither, so the install and the
; uninstall first wait until both are closed: the user is asked to close them
; (Retry or Cancel); in silent mode, or on Cancel, they end with status 2
; before anything is changed.
!define RUNNING_MUTEX "MivoChord_Volume_Converter.Running"
!define EXIT_PROGRAM_RUNNING 2

LangString ProgramRunningText ${LANG_JAPANESE} "${DISPLAY_NAME} が実行中です。$\r$\n終了してから「再試行」を押して下さい。"
LangString ProgramRunningText ${LANG_ENGLISH} "${DISPLAY_NAME} is running.$\r$\nClose it, then press Retry."
LangString ProgramNotRemovedText ${LANG_JAPANESE} "$INSTDIR のプログラムを削除できませんでした。アンインストールの登録は残します。"
LangString ProgramNotRemovedText ${LANG_ENGLISH} "The programs in $INSTDIR could not be removed; the uninstall entry is kept."

!macro RUNNING_CHECKS UN
; Sets $R0 to 1 when either program runs, to 0 otherwise.
Function ${UN}TestRunning
  StrCpy $R0 0
  System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${RUNNING_MUTEX}") p .r1'
  StrCmp $1 0 files
  System::Call 'kernel32::CloseHandle(p r1)'
  StrCpy $R0 1
  Return
  files:
  Push "$INSTDIR\${APP}.exe"
  Call ${UN}TestHeldOpen
  Push "$INSTDIR\mivo-convert.exe"
  Call ${UN}TestHeldOpen
FunctionEnd

; Sets $R0 to 1 when the file on the stack is there and cannot be opened for
; writing (appending nothing leaves it as it is).
Function ${UN}TestHeldOpen
  Exch $2
  IfFileExists "$2" 0 done
  ClearErrors
  FileOpen $3 "$2" a
  IfErrors 0 +3
  StrCpy $R0 1
  Goto done
  FileClose $3
  done:
  Pop $2
FunctionEnd

Function ${UN}WaitUntilClosed
  check:
  Call ${UN}TestRunning
  StrCmp $R0 0 closed
  IfSilent stop
  MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(ProgramRunningText)" IDRETRY check
  stop:
  SetErrorLevel ${EXIT_PROGRAM_RUNNING}
  Quit
  closed:
FunctionEnd
!macroend
!insertmacro RUNNING_CHECKS ""
!insertmacro RUNNING_CHECKS "un."

Function .onInit
  SetShellVarContext current
  Call WaitUntilClosed
FunctionEnd

Function un.onInit
  SetShellVarContext current
  Call un.WaitUntilClosed
FunctionEnd

Section
  ; Again: the program may have been started, or another folder chosen,
  ; since the installer started.
  Call WaitUntilClosed
  SetOutPath "$INSTDIR"
  File "${STAGE}\${APP}.exe"
  File "${STAGE}\mivo-convert.exe"
  File "${STAGE}\README.txt"
  File "${STAGE}\LICENSE.txt"
  SetOutPath "$INSTDIR\licenses"
  File /r "${STAGE}\licenses\*"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\${DISPLAY_NAME}.lnk" "$INSTDIR\${APP}.exe"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${DISPLAY_NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${APP}.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Only what the installer put there: a folder the user chose that holds
; other files keeps them. The programs go first: when one of them cannot be
; removed (another program holds it open), everything else stays, the entry
; in Apps & features with it, so that the uninstall can be run again, and
; the uninstall ends with status 2.
Section "Uninstall"
  Call un.WaitUntilClosed
  Delete "$INSTDIR\${APP}.exe"
  Delete "$INSTDIR\mivo-convert.exe"
  IfFileExists "$INSTDIR\${APP}.exe" not_removed
  IfFileExists "$INSTDIR\mivo-convert.exe" not_removed
  Delete "$SMPROGRAMS\${DISPLAY_NAME}.lnk"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  RMDir /r "$INSTDIR\licenses"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  ; The user's programs folder too, when the install made it and nothing
  ; else is in it.
  RMDir "$LOCALAPPDATA\Programs"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  Return
  not_removed:
  SetErrorLevel ${EXIT_PROGRAM_RUNNING}
  MessageBox MB_ICONSTOP "$(ProgramNotRemovedText)" /SD IDOK
  Abort
SectionEnd
