; What the setup program (arrays.nsi) and the uninstaller (uninstall.nsi) share: the file's
; settings, the checks both make before changing anything, and the removal of the folders setup
; made. Both scripts are compiled with the same definitions (package.cmake):
;   VERSION    the program's version, three numbers: 1.0.0
;   PUBLISHER  who makes it, as the list of installed programs shows it
;   COPYRIGHT  the copyright line without its sign: "2026-2027 arrays developers"
;   ICON       the program's icon, an .ico file, which setup and the uninstaller carry too
;   OUTFILE    the program to write

!ifndef VERSION | PUBLISHER | COPYRIGHT | ICON | OUTFILE
  !error "define VERSION, PUBLISHER, COPYRIGHT, ICON and OUTFILE (makensis -DNAME=VALUE)"
!endif

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\arrays"
!define SHORTCUT "$SMPROGRAMS\arrays.lnk"
; The outermost folder setup made to hold $INSTDIR, when it made more than $INSTDIR itself
; (a custom folder whose parents did not exist): the uninstaller removes those folders too.
!define MADE_FOLDERS_VALUE "FoldersMadeFrom"

; The exit statuses of a silent run (/S), the same as Windows' error codes of the same meaning.
!define STATUS_BAD_FOLDER 2        ; the folder given cannot be used
!define STATUS_IN_USE 32           ; the installed arrays.exe runs
!define STATUS_NEEDS_RIGHTS 740    ; started without administrator rights
!define STATUS_FAILED 1603         ; a write failed: what was written is taken back
!define STATUS_NEWER_INSTALLED 1638  ; a newer version is installed

Unicode true
; 32-bit, for a 32-bit program: $PROGRAMFILES is then the 32-bit Program Files folder on 64-bit
; Windows too, and the registry entry lands in the 32-bit view, where Windows lists it.
Target x86-unicode
SetCompressor /SOLID lzma
; Program Files belongs to the whole computer: writing there is the one reason for the rights.
RequestExecutionLevel admin
ManifestDPIAware true
; Made for Windows 7 and later, as arrays.exe is.
PESubsysVer 6.1
; The files inside carry no time of the build, so that two builds of one commit are the same file.
SetDateSave off

BrandingText "arrays ${VERSION}"
VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "arrays"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "© ${COPYRIGHT}"

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "WinMessages.nsh"

!define MUI_ICON "${ICON}"
; The uninstaller icon too, although neither script has an NSIS uninstaller: without it, the
; setup's icon group holds NSIS's default image where the program's should be.
!define MUI_UNICON "${ICON}"

; Without the rights, writing to Program Files would fail halfway: say why before anything is
; written. 740 is Windows' "the requested operation requires elevation".
!macro REQUIRE_ADMINISTRATOR WHO
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "admin"
    MessageBox MB_ICONSTOP|MB_OK "arrays ${WHO} needs administrator rights, because it writes to the Program Files folder. Start it again as an administrator, or use the portable zip instead." /SD IDOK
    SetErrorLevel ${STATUS_NEEDS_RIGHTS}
    Quit
  ${EndIf}
!macroend

; A running program's file cannot be written or deleted: replacing or removing it then would
; fail halfway, with a message about a file that says nothing of the program. While the
; arrays.exe of FOLDER runs, ask for it to be closed (Retry) or leave everything as it is
; (Cancel; when silent, status 32).
!macro REQUIRE_PROGRAM_CLOSED FOLDER
  !define REQUIRE_PROGRAM_CLOSED_ID ${__LINE__}
  retry_${REQUIRE_PROGRAM_CLOSED_ID}:
  ${If} ${FileExists} "${FOLDER}\arrays.exe"
    ClearErrors
    ; Opened for writing, as setup and the uninstaller need it, and closed again untouched.
    FileOpen $0 "${FOLDER}\arrays.exe" a
    ${If} ${Errors}
      MessageBox MB_ICONEXCLAMATION|MB_RETRYCANCEL "arrays is running (${FOLDER}\arrays.exe). Close it, then click Retry." /SD IDCANCEL IDRETRY retry_${REQUIRE_PROGRAM_CLOSED_ID}
      SetErrorLevel ${STATUS_IN_USE}
      Quit
    ${EndIf}
    FileClose $0
  ${EndIf}
  !undef REQUIRE_PROGRAM_CLOSED_ID
!macroend

; $INSTDIR, once it is empty, and the parents setup made for it (MADE: the outermost of the
; folders it made, or empty when it made none), each once it is empty.
!macro REMOVE_MADE_FOLDERS MADE
  ${If} ${MADE} != ""
    RMDir "$INSTDIR"
    StrLen $0 "${MADE}\"
    StrCpy $1 "$INSTDIR" $0
    ${If} $1 == "${MADE}\"
      StrCpy $2 "$INSTDIR"
      ${Do}
        ${GetParent} "$2" $2
        RMDir "$2"
      ${LoopUntil} $2 == "${MADE}"
    ${EndIf}
  ${EndIf}
!macroend

; $R8: the system's own words for the error code $R7 (without the line break it ends with), or
; a sentence that says there were none.
!macro SYSTEM_REASON
  System::Call 'kernel32::FormatMessageW(i 0x1200, p 0, i R7, i 0, w .R8, i ${NSIS_MAX_STRLEN}, p 0) i .r0'
  ${If} $0 = 0
  ${OrIf} $R7 = 0
    StrCpy $R8 "for a reason the system did not give"
  ${EndIf}
  ${Do}
    StrCpy $0 $R8 1 -1
    ${If} $0 == "$\n"
    ${OrIf} $0 == "$\r"
    ${OrIf} $0 == "."
    ${OrIf} $0 == " "
      StrCpy $R8 $R8 -1
    ${Else}
      ${ExitDo}
    ${EndIf}
  ${Loop}
!macroend
