; The setup program of arrays for Windows: puts arrays.exe into Program Files\arrays for every
; user of the computer, adds the Start-menu shortcut "arrays" and an entry in the list of
; installed programs, and writes an uninstaller that takes away exactly those things again.
;
; The build runs makensis on this file (packaging/windows/CMakeLists.txt) and defines:
;   VERSION    the program's version, three numbers: 1.0.0
;   PUBLISHER  who makes it, as the list of installed programs shows it
;   PROGRAM    the arrays.exe to install
;   ICON       the program's icon, an .ico file: setup and the uninstaller carry it too
;   OUTFILE    the setup program to write
;
; Silent install and uninstall: setup.exe /S [/D=FOLDER], uninstall.exe /S. Either ends with
; status 32 (Windows' "the file is in use by another process") and changes nothing while the
; installed arrays.exe runs.

!ifndef VERSION | PUBLISHER | PROGRAM | ICON | OUTFILE
  !error "define VERSION, PUBLISHER, PROGRAM, ICON and OUTFILE (makensis -DNAME=VALUE)"
!endif

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\arrays"
!define SHORTCUT "$SMPROGRAMS\arrays.lnk"
; The outermost folder setup made to hold $INSTDIR, when it made more than $INSTDIR itself
; (a custom folder whose parents did not exist): the uninstaller removes those folders too.
!define MADE_FOLDERS_VALUE "FoldersMadeFrom"
!define STATUS_IN_USE 32

Unicode true
; A 32-bit setup for a 32-bit program: $PROGRAMFILES is then the 32-bit Program Files folder on
; 64-bit Windows too, and the registry entry lands in the 32-bit view, where Windows lists it.
Target x86-unicode
SetCompressor /SOLID lzma
; Program Files belongs to the whole computer: writing there is the one reason for the rights.
RequestExecutionLevel admin
ManifestDPIAware true

Name "arrays"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\arrays"
; An update goes where the earlier version is.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "arrays ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "arrays"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "arrays ${VERSION} setup"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "© ${PUBLISHER}"
VIAddVersionKey /LANG=1033 "OriginalFilename" "arrays-${VERSION}-setup.exe"

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!define MUI_WELCOMEPAGE_TITLE "arrays ${VERSION}"
!define MUI_WELCOMEPAGE_TEXT "Setup puts arrays into the Program Files folder and adds it to the Start menu and to the list of installed programs, from which it can be removed again. arrays is then there for every user of this computer.$\r$\n$\r$\nIt asks for administrator rights for that reason alone: the Program Files folder belongs to the whole computer.$\r$\n$\r$\nTo run arrays without installing it, use the portable zip, arrays-${VERSION}-win32.zip, instead.$\r$\n$\r$\n$_CLICK"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "arrays is installed: start it from the Start menu.$\r$\n$\r$\nClick Finish to close Setup."
!define MUI_FINISHPAGE_RUN "$INSTDIR\arrays.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Run arrays"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; Without the rights, writing to Program Files would fail halfway: say why before anything is
; written. 740 is Windows' "the requested operation requires elevation".
!macro REQUIRE_ADMINISTRATOR
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "admin"
    MessageBox MB_ICONSTOP|MB_OK "arrays setup needs administrator rights, because it writes to the Program Files folder. Start it again as an administrator, or use the portable zip instead." /SD IDOK
    SetErrorLevel 740
    Quit
  ${EndIf}
!macroend

; A running program's file cannot be written or deleted: replacing or removing it then would
; fail halfway, with a message about a file that says nothing of the program. While the
; arrays.exe of $INSTDIR runs, ask for it to be closed (Retry) or leave everything as it is
; (Cancel; when silent, status 32).
!macro REQUIRE_PROGRAM_CLOSED
  !define REQUIRE_PROGRAM_CLOSED_ID ${__LINE__}
  retry_${REQUIRE_PROGRAM_CLOSED_ID}:
  ${If} ${FileExists} "$INSTDIR\arrays.exe"
    ClearErrors
    ; Opened for writing, as setup and the uninstaller need it, and closed again untouched.
    FileOpen $0 "$INSTDIR\arrays.exe" a
    ${If} ${Errors}
      MessageBox MB_ICONEXCLAMATION|MB_RETRYCANCEL "arrays is running ($INSTDIR\arrays.exe). Close it, then click Retry." /SD IDCANCEL IDRETRY retry_${REQUIRE_PROGRAM_CLOSED_ID}
      SetErrorLevel ${STATUS_IN_USE}
      Quit
    ${EndIf}
    FileClose $0
  ${EndIf}
  !undef REQUIRE_PROGRAM_CLOSED_ID
!macroend

Function .onInit
  !insertmacro REQUIRE_ADMINISTRATOR
  ; The shortcut is for every user, as the folder is.
  SetShellVarContext all
  ; $INSTDIR is the earlier installation's folder here, or the one given with /D.
  !insertmacro REQUIRE_PROGRAM_CLOSED
FunctionEnd

; The parents setup made for a custom folder ($R1: the outermost, or empty), each once it is empty.
!macro REMOVE_MADE_PARENTS
  StrLen $0 "$R1\"
  StrCpy $1 "$INSTDIR" $0
  ${If} $R1 != ""
  ${AndIf} $1 == "$R1\"
    StrCpy $2 "$INSTDIR"
    ${Do}
      ${GetParent} "$2" $2
      RMDir "$2"
    ${LoopUntil} $2 == "$R1"
  ${EndIf}
!macroend

; The copy of the uninstaller that it runs from, in the temp folder, is deleted when Windows
; next starts. Asking for the file first and its folder after it leaves no empty folder behind
; (the uninstaller's own request names the folder first, which fails while the copy is still
; in it).
!macro DELETE_OWN_COPY
  StrLen $0 "$TEMP"
  StrCpy $1 "$EXEDIR" $0
  ${If} $1 == "$TEMP"
    Delete /REBOOTOK "$EXEPATH"
    RMDir /REBOOTOK "$EXEDIR"
  ${EndIf}
!macroend

; The uninstaller cannot delete its own file while it runs, so it runs from a copy of itself.
; Started with "_?=FOLDER" (as the list of installed programs and QuietUninstallString start
; it), it makes that copy itself and waits for it, ending with its status: the list, which
; waits for the process it started, refreshes once the removal is done, and a silent
; uninstall's status is the removal's. (Started without, the uninstaller's own mechanism makes
; the copy and ends at once.)
Function un.onInit
  !insertmacro REQUIRE_ADMINISTRATOR
  SetShellVarContext all
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/AFTER" $R1
  ${IfNot} ${Errors}
    ; The second run of the copy: the uninstaller's file and the folders, once the uninstaller
    ; that waited has ended (within half a minute).
    ClearErrors
    ${GetOptions} $R0 "/PARENTS=" $R1
    ${If} ${Errors}
      StrCpy $R1 ""
    ${EndIf}
    StrCpy $3 0
    ${Do}
      Delete "$INSTDIR\uninstall.exe"
      ${IfNotThen} ${FileExists} "$INSTDIR\uninstall.exe" ${|} ${ExitDo} ${|}
      IntOp $3 $3 + 1
      ${If} $3 > 300
        ; Still held: it goes, and the folder with it, when Windows next starts.
        Delete /REBOOTOK "$INSTDIR\uninstall.exe"
        RMDir /REBOOTOK "$INSTDIR"
        ${ExitDo}
      ${EndIf}
      Sleep 100
    ${Loop}
    RMDir "$INSTDIR"  ; only once it is empty: a file of the user's keeps it
    !insertmacro REMOVE_MADE_PARENTS
    !insertmacro DELETE_OWN_COPY
    SetErrorLevel 0
    Quit
  ${EndIf}
  ${If} $EXEPATH == "$INSTDIR\uninstall.exe"
    GetTempFileName $R1
    Delete "$R1"
    CreateDirectory "$R1"
    ClearErrors
    CopyFiles /SILENT "$EXEPATH" "$R1"
    ${If} ${Errors}
      MessageBox MB_ICONSTOP|MB_OK "The uninstaller cannot copy itself to $R1, which it needs to run from." /SD IDOK
      RMDir "$R1"
      SetErrorLevel 2
      Quit
    ${EndIf}
    ClearErrors
    ExecWait '"$R1\uninstall.exe" $R0 _?=$INSTDIR' $R2
    ${If} ${Errors}
      MessageBox MB_ICONSTOP|MB_OK "The uninstaller cannot start its copy, $R1\uninstall.exe." /SD IDOK
      Delete "$R1\uninstall.exe"
      RMDir "$R1"
      SetErrorLevel 2
      Quit
    ${EndIf}
    ${If} $R2 != 0
      ; Nothing was removed (the program runs, or the user cancelled): neither is the copy left.
      Delete "$R1\uninstall.exe"
      RMDir "$R1"
    ${EndIf}
    SetErrorLevel $R2
    Quit
  ${EndIf}
  !insertmacro REQUIRE_PROGRAM_CLOSED
FunctionEnd

Section "arrays"
  ; The folder chosen on the folder page may be another one, and the program may have been
  ; started meanwhile.
  !insertmacro REQUIRE_PROGRAM_CLOSED
  ; The outermost of the folders SetOutPath is about to make, for the uninstaller.
  StrCpy $R0 "$INSTDIR"
  StrCpy $R1 ""
  ${Do}
    ${IfThen} $R0 == "" ${|} ${ExitDo} ${|}
    ${IfThen} ${FileExists} "$R0\*.*" ${|} ${ExitDo} ${|}
    StrCpy $R1 "$R0"
    ${GetParent} "$R0" $R0
  ${Loop}
  SetOutPath "$INSTDIR"
  File "/oname=arrays.exe" "${PROGRAM}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; SetOutPath made $INSTDIR the shortcut's working folder.
  CreateShortcut "${SHORTCUT}" "$INSTDIR\arrays.exe" "" "$INSTDIR\arrays.exe" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "arrays"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\arrays.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  ; "_?=" runs the uninstaller where it is, rather than from a copy that it starts and leaves
  ; running: the list of installed programs, which waits for the process it started, then
  ; refreshes once the removal is done, and the status is the removal's.
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" _?=$INSTDIR'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S _?=$INSTDIR'
  ${If} $R1 != ""
  ${AndIf} $R1 != "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "${MADE_FOLDERS_VALUE}" "$R1"
  ${EndIf}
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ; In KiB, rounded up, as the list of installed programs reads it: the two files setup wrote,
  ; whatever else the folder may hold.
  ${GetSize} "$INSTDIR" "/M=arrays.exe /S=0B /G=0" $0 $1 $2
  ${GetSize} "$INSTDIR" "/M=uninstall.exe /S=0B /G=0" $3 $1 $2
  IntOp $0 $0 + $3
  IntOp $0 $0 + 1023
  IntOp $0 $0 / 1024
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Exactly what the section above made, and nothing else: the folder goes only once it is empty,
; so whatever a user put there stays.
; Exactly what the section above made, and nothing else: the folder goes only once it is empty,
; so whatever a user put there stays.

; Exactly what the section above made, and nothing else: the folder goes only once it is empty,
; so whatever a user put there stays.
Section "Uninstall"
  !insertmacro REQUIRE_PROGRAM_CLOSED
  ClearErrors
  ReadRegStr $R1 HKLM "${UNINSTALL_KEY}" "${MADE_FOLDERS_VALUE}"

  Delete "${SHORTCUT}"
  Delete "$INSTDIR\arrays.exe"
  Delete "$INSTDIR\uninstall.exe"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ${If} ${FileExists} "$INSTDIR\uninstall.exe"
    ; The uninstaller that was started waits for this copy of it (see un.onInit), and a
    ; running program's file cannot be deleted: a second run of this copy deletes it, and the
    ; folders, once it has ended.
    ${If} $R1 != ""
      Exec '"$EXEPATH" /AFTER /PARENTS=$R1 _?=$INSTDIR'
    ${Else}
      Exec '"$EXEPATH" /AFTER _?=$INSTDIR'
    ${EndIf}
  ${Else}
    RMDir "$INSTDIR"
    !insertmacro REMOVE_MADE_PARENTS
    !insertmacro DELETE_OWN_COPY
  ${EndIf}
SectionEnd
