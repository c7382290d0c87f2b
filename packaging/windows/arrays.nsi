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
; Silent install and uninstall: setup.exe /S [/D=FOLDER], uninstall.exe /S.

!ifndef VERSION | PUBLISHER | PROGRAM | ICON | OUTFILE
  !error "define VERSION, PUBLISHER, PROGRAM, ICON and OUTFILE (makensis -DNAME=VALUE)"
!endif

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\arrays"
!define SHORTCUT "$SMPROGRAMS\arrays.lnk"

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
!define MUI_WELCOMEPAGE_TEXT "Setup puts arrays into the Program Files folder and adds it to the Start menu and to the list of installed programs, from which it can be removed again, for every user of this computer.$\r$\n$\r$\nIt asks for administrator rights for that reason alone: the Program Files folder belongs to the whole computer.$\r$\n$\r$\nTo run arrays without installing it, use the portable zip, arrays-${VERSION}-win32.zip, instead.$\r$\n$\r$\n$_CLICK"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "arrays is installed: start it from the Start menu.$\r$\n$\r$\nClick Finish to close Setup."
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

Function .onInit
  !insertmacro REQUIRE_ADMINISTRATOR
  ; The shortcut is for every user, as the folder is.
  SetShellVarContext all
FunctionEnd

Function un.onInit
  !insertmacro REQUIRE_ADMINISTRATOR
  SetShellVarContext all
FunctionEnd

Section "arrays"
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
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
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
Section "Uninstall"
  Delete "${SHORTCUT}"
  Delete "$INSTDIR\arrays.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"

  ; The uninstaller runs from a copy of itself in the temp folder, so that it can delete its
  ; original; that copy is deleted when Windows next starts. Asking for the copy first and its
  ; folder after it leaves no empty folder behind (the uninstaller's own request names the
  ; folder first, which fails while the copy is still in it).
  StrLen $0 "$TEMP"
  StrCpy $1 "$EXEDIR" $0
  ${If} $1 == "$TEMP"
    Delete /REBOOTOK "$EXEPATH"
    RMDir /REBOOTOK "$EXEDIR"
  ${EndIf}
SectionEnd
