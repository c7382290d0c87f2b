; The setup program of arrays for Windows: shows the licence, puts arrays.exe and the licence,
; LICENSE.txt, into Program Files\arrays for every user of the computer, adds the Start-menu
; shortcut "arrays" and an entry in the list of installed programs, and installs the uninstaller
; (uninstall.nsi) that takes away exactly those things again.
;
; The build runs makensis on this file (package.cmake) with the definitions common.nsh lists,
; and these:
;   PROGRAM      the arrays.exe to install
;   UNINSTALLER  the uninstall.exe to install beside it
;   LICENSE      the licence, LICENSE.txt with CR LF line ends, to install beside it
;   LICENSE_PAGE the same text with each paragraph on one line, for the licence page
;
; setup.exe [/S] [/D=FOLDER]; setup.exe /? shows the switches. Silently (/S) it ends with status
; 0 once arrays is installed, 2 where the folder of /D cannot be used or arrays is installed in
; another folder, 32 while the installed arrays.exe runs, 1603 where a write failed (what setup
; had written is taken back), 1638 where a newer version is installed; in each case but the
; first, nothing is changed.

!ifndef PROGRAM | UNINSTALLER | LICENSE | LICENSE_PAGE
  !error "define PROGRAM, UNINSTALLER, LICENSE and LICENSE_PAGE (makensis -DNAME=VALUE)"
!endif
!include "common.nsh"

Name "arrays"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\arrays"
; An update goes where the earlier version is.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
VIAddVersionKey /LANG=1033 "FileDescription" "arrays ${VERSION} setup"
VIAddVersionKey /LANG=1033 "OriginalFilename" "arrays-${VERSION}-setup.exe"

!include "WordFunc.nsh"

!define MUI_ABORTWARNING
!define MUI_WELCOMEPAGE_TITLE "arrays ${VERSION}"
!define MUI_WELCOMEPAGE_TEXT "Setup puts arrays into the Program Files folder and adds it to the Start menu and to the list of installed programs, from which it can be removed again. arrays is then there for every user of this computer.$\r$\n$\r$\nIt asks for administrator rights for that reason alone: the Program Files folder belongs to the whole computer.$\r$\n$\r$\nTo run arrays without installing it, use the portable zip, arrays-${VERSION}-win32.zip, instead.$\r$\n$\r$\n$_CLICK"
!insertmacro MUI_PAGE_WELCOME
; The MIT licence asks nothing of the person who installs the program, only of one who passes it
; on: the page shows it to be read, and Next goes on, without an "I Agree".
!define MUI_PAGE_HEADER_TEXT "Licence"
!define MUI_PAGE_HEADER_SUBTEXT "arrays is free software under the MIT licence."
!define MUI_LICENSEPAGE_TEXT_TOP "Press Page Down to see the rest of the licence."
!define MUI_LICENSEPAGE_TEXT_BOTTOM "The licence says what you may do with arrays: use, copy, change and pass it on, with this text. It asks nothing of you to install it; setup puts it beside the program as LICENSE.txt. Click Next to continue."
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!insertmacro MUI_PAGE_LICENSE "${LICENSE_PAGE}"
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE FolderPageLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "arrays is installed: start it from the Start menu.$\r$\n$\r$\nClick Finish to close Setup."
!define MUI_FINISHPAGE_RUN "$INSTDIR\arrays.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Run arrays"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_LANGUAGE "English"

; What this run found before it wrote anything, so that a failure takes back only what it wrote.
Var ProgramWasThere
Var UninstallerWasThere
Var LicenceWasThere
Var ShortcutWasThere
Var EntryWasThere
Var MadeFrom  ; the outermost folder this run made for $INSTDIR, or empty

; $R9: why the folder $R0 cannot hold the installation, or empty where it can; $R0 is then the
; folder as Windows names it in full (no "..", no trailing backslash).
Function CheckFolder
  StrCpy $R9 ""
  StrCpy $1 $R0 1 1
  StrCpy $2 $R0 1 2
  StrCpy $3 $R0 1
  ${If} $R0 == ""
    StrCpy $R9 "no folder is given"
    Return
  ${EndIf}
  ; StrStr-free test for a quote: a folder's name cannot have one.
  StrLen $4 $R0
  StrCpy $5 0
  ${DoWhile} $5 < $4
    StrCpy $6 $R0 1 $5
    ${If} $6 == '"'
      StrCpy $R9 "a folder's name has no quotes: give /D=FOLDER last and without quotes, even where it has spaces"
      Return
    ${EndIf}
    IntOp $5 $5 + 1
  ${Loop}
  ${If} $1 != ":"
  ${OrIf} $2 != "\"
    StrCpy $R9 "it is not a full path that starts with a drive (C:\Tools\arrays)"
    Return
  ${EndIf}
  System::Call 'kernel32::GetDriveTypeW(w "$3:\") i .r4'
  ${If} $4 <= 1
    StrCpy $R9 "there is no drive $3:"
    Return
  ${EndIf}
  System::Call 'kernel32::GetFullPathNameW(w R0, i ${NSIS_MAX_STRLEN}, w .r5, p 0) i .r4'
  ${If} $4 = 0
    StrCpy $R9 "Windows cannot make a full path of it"
    Return
  ${EndIf}
  ${Do}
    StrCpy $6 $5 1 -1
    ${IfThen} $6 != "\" ${|} ${ExitDo} ${|}
    StrCpy $5 $5 -1
  ${Loop}
  StrCpy $R0 $5
  StrLen $4 $R0
  ${If} $4 <= 2
    StrCpy $R9 "it is the root of drive $3:, and arrays needs a folder of its own"
    Return
  ${EndIf}
  ${If} ${FileExists} "$R0"
  ${AndIfNot} ${FileExists} "$R0\*.*"
    StrCpy $R9 "it is a file"
    Return
  ${EndIf}
FunctionEnd

; $R9: why arrays cannot be installed into $INSTDIR because of an installation already there, or
; empty. arrays is installed once per computer: setup updates an installation in its folder, and
; refuses another folder while the first one holds an installed uninstaller.
Function CheckInstalled
  StrCpy $R9 ""
  ClearErrors
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "DisplayVersion"
  ; An entry whose uninstaller is gone (its folder deleted by hand) is no installation.
  ${If} $0 == ""
  ${OrIfNot} ${FileExists} "$0\uninstall.exe"
    Return
  ${EndIf}
  ${If} $1 != ""
    ${VersionCompare} "$1" "${VERSION}" $2
    ${If} $2 = 1
      StrCpy $R9 "arrays $1, which is newer than this setup's ${VERSION}, is installed in $0. Setup does not replace a newer version: uninstall it first to install ${VERSION}."
      StrCpy $R7 ${STATUS_NEWER_INSTALLED}
      Return
    ${EndIf}
  ${EndIf}
  ${If} $0 != $INSTDIR
    StrCpy $R9 "arrays is already installed in $0. It is installed once per computer: setup updates it in that folder. To have it in $INSTDIR, uninstall it first."
    StrCpy $R7 ${STATUS_BAD_FOLDER}
  ${EndIf}
FunctionEnd

; $R0: the text after the last " /D=" of the command line, where there is one (NSIS reads /D=
; only last, unquoted, and quietly uses its default folder for one it cannot use); $R1: "1"
; where it was given quoted ("/D=..."). The command line is Windows' own: NSIS cuts /D= off the
; one it gives the script.
Function FindFolderSwitch
  StrCpy $R0 ""
  StrCpy $R1 ""
  System::Call 'kernel32::GetCommandLineW() t .r9'
  StrLen $0 $9
  IntOp $0 $0 - 3
  ${DoWhile} $0 > 0
    StrCpy $1 $9 3 $0
    StrCmpS $1 "/D=" 0 next
    IntOp $2 $0 - 1
    StrCpy $2 $9 1 $2
    ${If} $2 == " "
    ${OrIf} $2 == '"'
      IntOp $0 $0 + 3
      StrCpy $R0 $9 "" $0
      StrCpy $R0 "$R0!" ; keeps an empty /D= apart from none
      ${IfThen} $2 == '"' ${|} StrCpy $R1 "1" ${|}
      Return
    ${EndIf}
    next:
    IntOp $0 $0 - 1
  ${Loop}
FunctionEnd

Function .onInit
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/?" $R1
  ${IfNot} ${Errors}
    MessageBox MB_ICONINFORMATION|MB_OK "arrays ${VERSION} setup: installs arrays into Program Files\arrays for every user of this computer.$\r$\n$\r$\n/S: installs silently, without pages or questions. The status says how it went: 0 installed, 2 the folder of /D cannot be used, 32 arrays is running, 1603 a write failed, 1638 a newer version is installed; in each case but 0 nothing is changed.$\r$\n$\r$\n/D=FOLDER: installs into FOLDER, a full path: last on the command line and without quotes, even where it has spaces.$\r$\n$\r$\n/?: shows this text." /SD IDOK
    SetErrorLevel 0
    Quit
  ${EndIf}
  !insertmacro REQUIRE_ADMINISTRATOR "setup"
  ; The shortcut is for every user, as the folder is.
  SetShellVarContext all

  Call FindFolderSwitch
  ${If} $R0 != ""
    StrCpy $R0 $R0 -1
    ${If} $R1 == "1"
      StrCpy $R0 '"$R0'
    ${EndIf}
    StrCpy $R2 $R0
    Call CheckFolder
    ${If} $R9 != ""
      MessageBox MB_ICONSTOP|MB_OK "arrays cannot be installed into $\"$R2$\": $R9." /SD IDOK
      SetErrorLevel ${STATUS_BAD_FOLDER}
      Quit
    ${EndIf}
    StrCpy $INSTDIR $R0
  ${EndIf}
  ; Without /D, $INSTDIR is the installation's folder where there is one; on the folder page,
  ; FolderPageLeave makes the same check.
  Call CheckInstalled
  ${If} $R9 != ""
    MessageBox MB_ICONSTOP|MB_OK "$R9" /SD IDOK
    SetErrorLevel $R7
    Quit
  ${EndIf}
  ; $INSTDIR is the earlier installation's folder here, or the one given with /D.
  !insertmacro REQUIRE_PROGRAM_CLOSED "$INSTDIR"
FunctionEnd

; The folder page: Next is greyed while the folder cannot be a folder at all, and a folder that
; cannot be used says why.
Function .onVerifyInstDir
  StrCpy $R0 $INSTDIR
  Call CheckFolder
  ${IfThen} $R9 != "" ${|} Abort ${|}
FunctionEnd

Function FolderPageLeave
  StrCpy $R0 $INSTDIR
  StrCpy $R2 $INSTDIR
  Call CheckFolder
  ${If} $R9 == ""
    StrCpy $INSTDIR $R0
    Call CheckInstalled
  ${Else}
    StrCpy $R9 "arrays cannot be installed into $\"$R2$\": $R9."
  ${EndIf}
  ${If} $R9 != ""
    MessageBox MB_ICONSTOP|MB_OK "$R9"
    Abort
  ${EndIf}
FunctionEnd

; Takes back what this run wrote, and leaves what was there before it.
Function RollBack
  SetOutPath "$TEMP"  ; a folder that is the current one of a process cannot be removed
  Delete "$INSTDIR\arrays.exe.new"
  Delete "$INSTDIR\uninstall.exe.new"
  Delete "$INSTDIR\LICENSE.txt.new"
  ${IfThen} $ProgramWasThere == "" ${|} Delete "$INSTDIR\arrays.exe" ${|}
  ${IfThen} $UninstallerWasThere == "" ${|} Delete "$INSTDIR\uninstall.exe" ${|}
  ${IfThen} $LicenceWasThere == "" ${|} Delete "$INSTDIR\LICENSE.txt" ${|}
  ${IfThen} $ShortcutWasThere == "" ${|} Delete "${SHORTCUT}" ${|}
  ${IfThen} $EntryWasThere == "" ${|} DeleteRegKey HKLM "${UNINSTALL_KEY}" ${|}
  !insertmacro REMOVE_MADE_FOLDERS $MadeFrom
FunctionEnd

; A write that failed: what this run wrote is taken back, the message names what and where and
; the system's reason ($R7 its error code, 0 where it gave none), and setup ends with 1603.
!macro FAIL WHAT
  !insertmacro SYSTEM_REASON
  Call RollBack
  DetailPrint "Setup cannot ${WHAT}: $R8."
  MessageBox MB_ICONSTOP|MB_OK "Setup cannot ${WHAT}: $R8.$\r$\n$\r$\nSetup has taken back what it had written; arrays is not installed there." /SD IDOK
  SetErrorLevel ${STATUS_FAILED}
  Quit
!macroend

; NAME from the plug-ins folder into $INSTDIR: copied beside its place, then moved there in one
; step, so that a failure halfway leaves an earlier version's file as it was.
!macro PUT_FILE NAME
  System::Call 'kernel32::CopyFileW(w "$PLUGINSDIR\${NAME}", w "$INSTDIR\${NAME}.new", i 0) i .r0 ?e'
  Pop $R7
  ${If} $0 = 0
    !insertmacro FAIL "write ${NAME} into $INSTDIR"
  ${EndIf}
  System::Call 'kernel32::MoveFileExW(w "$INSTDIR\${NAME}.new", w "$INSTDIR\${NAME}", i 9) i .r0 ?e'
  Pop $R7
  ${If} $0 = 0
    !insertmacro FAIL "put ${NAME} into $INSTDIR"
  ${EndIf}
!macroend

Section "arrays"
  ; The folder chosen on the folder page may be another one, and the program may have been
  ; started meanwhile.
  !insertmacro REQUIRE_PROGRAM_CLOSED "$INSTDIR"
  StrCpy $ProgramWasThere ""
  StrCpy $UninstallerWasThere ""
  StrCpy $LicenceWasThere ""
  StrCpy $ShortcutWasThere ""
  StrCpy $EntryWasThere ""
  ${IfThen} ${FileExists} "$INSTDIR\arrays.exe" ${|} StrCpy $ProgramWasThere 1 ${|}
  ${IfThen} ${FileExists} "$INSTDIR\uninstall.exe" ${|} StrCpy $UninstallerWasThere 1 ${|}
  ${IfThen} ${FileExists} "$INSTDIR\LICENSE.txt" ${|} StrCpy $LicenceWasThere 1 ${|}
  ${IfThen} ${FileExists} "${SHORTCUT}" ${|} StrCpy $ShortcutWasThere 1 ${|}
  ClearErrors
  EnumRegValue $0 HKLM "${UNINSTALL_KEY}" 0
  ${IfNotThen} ${Errors} ${|} StrCpy $EntryWasThere 1 ${|}
  ; The outermost of the folders about to be made, for the uninstaller and for a roll-back.
  StrCpy $R0 "$INSTDIR"
  StrCpy $MadeFrom ""
  ${Do}
    ${IfThen} $R0 == "" ${|} ${ExitDo} ${|}
    ${IfThen} ${FileExists} "$R0\*.*" ${|} ${ExitDo} ${|}
    StrCpy $MadeFrom "$R0"
    ${GetParent} "$R0" $R0
  ${Loop}

  System::Call 'shell32::SHCreateDirectoryExW(p 0, w "$INSTDIR", p 0) i .R7'
  ${If} $R7 <> 0
  ${AndIf} $R7 <> 183  ; it is there already
    !insertmacro FAIL "make the folder $INSTDIR"
  ${EndIf}
  ${IfNot} ${FileExists} "$INSTDIR\*.*"
    StrCpy $R7 267  ; "The directory name is invalid."
    !insertmacro FAIL "install into $INSTDIR"
  ${EndIf}
  SetOutPath "$INSTDIR"  ; the shortcut's working folder
  InitPluginsDir
  ClearErrors
  File "/oname=$PLUGINSDIR\arrays.exe" "${PROGRAM}"
  File "/oname=$PLUGINSDIR\uninstall.exe" "${UNINSTALLER}"
  File "/oname=$PLUGINSDIR\LICENSE.txt" "${LICENSE}"
  ${If} ${Errors}
    StrCpy $R7 0
    !insertmacro FAIL "unpack its files into $PLUGINSDIR"
  ${EndIf}
  !insertmacro PUT_FILE "arrays.exe"
  !insertmacro PUT_FILE "LICENSE.txt"
  !insertmacro PUT_FILE "uninstall.exe"

  ClearErrors
  CreateShortcut "${SHORTCUT}" "$INSTDIR\arrays.exe" "" "$INSTDIR\arrays.exe" 0
  ${If} ${Errors}
  ${OrIfNot} ${FileExists} "${SHORTCUT}"
    StrCpy $R7 0
    !insertmacro FAIL "write the Start-menu shortcut ${SHORTCUT}"
  ${EndIf}

  ; The entry last, once everything it points at is in place.
  ; In KiB, rounded up, as the list of installed programs reads it: the three files setup wrote,
  ; whatever else the folder may hold.
  ${GetSize} "$INSTDIR" "/M=arrays.exe /S=0B /G=0" $0 $1 $2
  ${GetSize} "$INSTDIR" "/M=uninstall.exe /S=0B /G=0" $3 $1 $2
  IntOp $0 $0 + $3
  ${GetSize} "$INSTDIR" "/M=LICENSE.txt /S=0B /G=0" $3 $1 $2
  IntOp $0 $0 + $3
  IntOp $0 $0 + 1023
  IntOp $0 $0 / 1024
  ClearErrors
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "arrays"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\arrays.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  ; The uninstaller waits for the removal however it is started, and its status is the removal's.
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  ${If} $MadeFrom != ""
  ${AndIf} $MadeFrom != "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "${MADE_FOLDERS_VALUE}" "$MadeFrom"
  ${EndIf}
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
  ${If} ${Errors}
    StrCpy $R7 0
    !insertmacro FAIL "write the entry HKLM\${UNINSTALL_KEY}"
  ${EndIf}
SectionEnd
