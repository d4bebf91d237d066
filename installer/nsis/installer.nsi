; The Windows installer of Lumeno AI (makensis). It installs for the current
; user only, under the user's local programs folder, so it never asks for
; administrator rights; an update installs over the running program the same way.
;
; scripts/release makes it; it passes these defines with -D:
;   VERSION       the program's version, e.g. 1.2.3 or 1.2.3-beta.1
;   FILE_VERSION  the same as four numbers for Windows, e.g. 1.2.3.0
;   COMPANY       the maker's name, shown in Apps
;   IDENTIFIER    the program's identifier: it names the single-instance lock
;                 ("<IDENTIFIER>-sim") that the running program holds
;   STAGE         folder with what is installed: tamri-desktop.exe, engine\,
;                 and WebView2Loader.dll when the program uses it
;   OUT_FILE      the installer to write
; and, for a signed release:
;   SIGN_COMMAND  a program that signs the file it is given in place; the
;                 uninstaller is signed with it before it is packed
;
; Switches, beside NSIS's own /S (silent) and /D=<folder> (must come last):
;   /P          progress only: no question, no page but the progress, closes when done
;   /UPDATE     replace an install whose program may be running: wait until it
;               has ended instead of asking; the user's data and the start at
;               sign-in choice stay as they are (the installer never touches them)
;   /R          start the program again once installed
;   /ARGS ...   everything after /ARGS is the command line the program is started
;               with, exactly as written (the program writes it by the Windows rules)

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

!define PRODUCT "Lumeno AI"
!define PROGRAM "tamri-desktop.exe"
!define UNINSTALLER "uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${IDENTIFIER}"
; Where the program registers itself to start at sign-in (the value is named
; after the product); removed with the program, never on an update.
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define APPROVED_KEY "Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run"

Name "${PRODUCT}"
OutFile "${OUT_FILE}"
!ifdef SIGN_COMMAND
  ; The uninstaller the installer writes out is the one packed here, so it
  ; carries its signature to the user's disk.
  !uninstfinalize '"${SIGN_COMMAND}" "%1"' = 0
!endif
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
; An update goes where the program already is.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"

VIProductVersion "${FILE_VERSION}"
VIFileVersion "${FILE_VERSION}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "CompanyName" "${COMPANY}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${COMPANY}"

; What the command line asked for (see the top of this file).
Var ProgressOnly
Var Update
Var Restart
Var HasArgs
Var ProgramArgs

!define MUI_ICON "${__FILEDIR__}/../../src/ui/icons/icon.ico"
!define MUI_UNICON "${__FILEDIR__}/../../src/ui/icons/icon.ico"

!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipWhenProgressOnly
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipWhenProgressOnly
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Start ${PRODUCT}"
!define MUI_FINISHPAGE_RUN_FUNCTION StartProgram
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; ---------------------------------------------------------------------------
; Reading the command line

; Position of the first whole word $1 in the text $0 (words are separated by
; spaces, compared without case), or -1; in $2.
Function WordPosition
  Push $3
  Push $4
  Push $5
  StrLen $3 $1
  StrCpy $2 0
  ${Do}
    StrCpy $4 $0 $3 $2
    ${If} $4 == ""
      StrCpy $2 -1
      ${Break}
    ${EndIf}
    ${If} $4 == $1
      ; A whole word: at the start or after a space, and at the end or before one.
      IntOp $5 $2 - 1
      ${If} $2 == 0
        StrCpy $5 " "
      ${Else}
        StrCpy $5 $0 1 $5
      ${EndIf}
      ${If} $5 == " "
        IntOp $5 $2 + $3
        StrCpy $5 $0 1 $5
        ${If} $5 == ""
        ${OrIf} $5 == " "
          ${Break}
        ${EndIf}
      ${EndIf}
    ${EndIf}
    IntOp $2 $2 + 1
  ${Loop}
  Pop $5
  Pop $4
  Pop $3
FunctionEnd

; Splits the command line at /ARGS: the switches before it, the program's
; arguments after it (taken as they are, quotes and all).
Function ReadCommandLine
  ${GetParameters} $0
  StrCpy $1 "/ARGS"
  Call WordPosition
  ${If} $2 >= 0
    StrCpy $HasArgs 1
    IntOp $3 $2 + 6
    StrCpy $ProgramArgs $0 "" $3
    StrCpy $0 $0 $2
  ${Else}
    StrCpy $HasArgs 0
    StrCpy $ProgramArgs ""
  ${EndIf}
  ; Only the switches before /ARGS count: what follows belongs to the program.
  StrCpy $1 "/P"
  Call WordPosition
  ${If} $2 >= 0
    StrCpy $ProgressOnly 1
  ${EndIf}
  StrCpy $1 "/UPDATE"
  Call WordPosition
  ${If} $2 >= 0
    StrCpy $Update 1
  ${EndIf}
  StrCpy $1 "/R"
  Call WordPosition
  ${If} $2 >= 0
    StrCpy $Restart 1
  ${EndIf}
FunctionEnd

; ---------------------------------------------------------------------------
; The running program

; $0 = 1 while the program runs in this session: it holds its single-instance
; lock, or its file cannot be opened for writing (a program file that runs
; is locked by the system).
!macro ProgramRunning un
Function ${un}ProgramRunning
  Push $1
  StrCpy $0 0
  System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${IDENTIFIER}-sim") p.r1'
  ${If} $1 P<> 0
    System::Call 'kernel32::CloseHandle(p r1)'
    StrCpy $0 1
  ${ElseIf} ${FileExists} "$INSTDIR\${PROGRAM}"
    ClearErrors
    FileOpen $1 "$INSTDIR\${PROGRAM}" a
    ${If} ${Errors}
      StrCpy $0 1
    ${Else}
      FileClose $1
    ${EndIf}
  ${EndIf}
  Pop $1
FunctionEnd
!macroend
!insertmacro ProgramRunning ""
!insertmacro ProgramRunning "un."

; Waits up to a minute for the program to end (an update: the program started
; this installer and is ending); otherwise asks the user to close it. Quits
; when it stays running.
!macro WaitForProgram un
Function ${un}WaitForProgram
  Push $0
  Push $9
  Call ${un}ProgramRunning
  ${If} $0 == 1
  ${AndIf} $Update == 1
    DetailPrint "Waiting for ${PRODUCT} to close..."
    StrCpy $9 0
    ${Do}
      Sleep 200
      IntOp $9 $9 + 1
      Call ${un}ProgramRunning
    ${LoopUntil} $0 == 0
    ${OrIf} $9 >= 300
  ${EndIf}
  ${DoWhile} $0 == 1
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "${PRODUCT} is running. Close it, then choose Retry." /SD IDCANCEL IDRETRY retry
    SetErrorLevel 2
    Quit
    retry:
    Call ${un}ProgramRunning
  ${Loop}
  Pop $9
  Pop $0
FunctionEnd
!macroend
!insertmacro WaitForProgram ""
!insertmacro WaitForProgram "un."

Function StartProgram
  ; Started from the install folder, as from its shortcut.
  SetOutPath "$INSTDIR"
  Exec '"$INSTDIR\${PROGRAM}" $ProgramArgs'
FunctionEnd

; ---------------------------------------------------------------------------
; Install

Function .onInit
  StrCpy $ProgressOnly 0
  StrCpy $Update 0
  StrCpy $Restart 0
  Call ReadCommandLine
FunctionEnd

Function SkipWhenProgressOnly
  ${If} $ProgressOnly == 1
    Abort
  ${EndIf}
FunctionEnd

Section "Install"
  ${If} $ProgressOnly == 1
    SetAutoClose true
  ${EndIf}
  Call WaitForProgram

  SetOutPath "$INSTDIR"
  File "${STAGE}\${PROGRAM}"
  File /nonfatal "${STAGE}\WebView2Loader.dll"
  ; The engine folder is the engine's alone: what an older engine left goes.
  RMDir /r "$INSTDIR\engine"
  SetOutPath "$INSTDIR\engine"
  File /r "${STAGE}\engine\*.*"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${PROGRAM}"

  ; Apps lists the program with these values.
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\${PROGRAM}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function .onInstSuccess
  ${If} $Restart == 1
    Call StartProgram
  ${EndIf}
FunctionEnd

; ---------------------------------------------------------------------------
; Uninstall

Function un.onInit
  StrCpy $Update 0
FunctionEnd

Section "Uninstall"
  Call un.WaitForProgram

  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegValue HKCU "${RUN_KEY}" "${PRODUCT}"
  DeleteRegValue HKCU "${APPROVED_KEY}" "${PRODUCT}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"

  ; Only what the installer put there: the user's data lives elsewhere and stays.
  Delete "$INSTDIR\${PROGRAM}"
  Delete "$INSTDIR\WebView2Loader.dll"
  RMDir /r "$INSTDIR\engine"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
SectionEnd
