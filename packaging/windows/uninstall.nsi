; The uninstaller of arrays, uninstall.exe in the program's folder: takes away exactly what setup
; (arrays.nsi) wrote, the program and its licence, the Start-menu shortcut and the entry in the
; list of installed programs, and itself, and the folders setup made once they are empty.
;
; It is a program of its own, which setup carries and installs, rather than the uninstaller NSIS
; writes itself: that one, started without "_?=FOLDER" (as people type it: uninstall.exe /S),
; starts a copy of itself and ends at once with status 0, whatever the copy then does. This one
; runs the same way however it is started: it copies itself to a folder in the temp folder (a
; program cannot delete its own file while it runs), runs the copy, waits for it and ends with
; its status. Anything else on the command line ("_?=FOLDER" included, which earlier versions
; wrote into the entry) changes nothing.
;
;   uninstall.exe [/S]                            as a user or the list of installed programs starts it
;   COPY\uninstall.exe [/S] /COPY /D=FOLDER       the copy, which removes the installation
;   COPY\uninstall.exe /AFTER [/PARENTS=OUTERMOST] /D=FOLDER
;                                                 started by the copy: deletes the original
;                                                 uninstall.exe and the folders once the
;                                                 first two have ended
;
; Silently (/S) it ends with status 0 once everything is removed, 32 while the installed
; arrays.exe runs (nothing changed), 1603 when a file cannot be removed (the entry stays, so that
; it can be run again).

!include "common.nsh"

Name "arrays"
Caption "arrays Uninstall"
OutFile "${OUTFILE}"
ShowInstDetails show
VIAddVersionKey /LANG=1033 "FileDescription" "arrays uninstaller"
VIAddVersionKey /LANG=1033 "OriginalFilename" "uninstall.exe"

!define MUI_WELCOMEPAGE_TITLE "Uninstall arrays ${VERSION}"
!define MUI_WELCOMEPAGE_TEXT "This removes arrays from $INSTDIR, its entry in the Start menu and its entry in the list of installed programs. Files of your own in that folder stay.$\r$\n$\r$\nClick Uninstall to continue."
!define MUI_PAGE_CUSTOMFUNCTION_SHOW ConfirmPageShow
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function ConfirmPageShow
  GetDlgItem $0 $HWNDPARENT 1
  SendMessage $0 ${WM_SETTEXT} 0 "STR:&Uninstall"
FunctionEnd

; The copy of the uninstaller that it runs from, in the temp folder, is deleted when Windows
; next starts. Asking for the file first and its folder after it leaves no empty folder behind.
!macro DELETE_OWN_COPY
  StrLen $0 "$TEMP"
  StrCpy $1 "$EXEDIR" $0
  ${If} $1 == "$TEMP"
    Delete /REBOOTOK "$EXEPATH"
    RMDir /REBOOTOK "$EXEDIR"
  ${EndIf}
!macroend

Function .onInit
  !insertmacro REQUIRE_ADMINISTRATOR "uninstall"
  SetShellVarContext all
  ${GetParameters} $R0

  ClearErrors
  ${GetOptions} $R0 "/AFTER" $R1
  ${IfNot} ${Errors}
    ; The third run: the original uninstall.exe and the folders, once the uninstaller that
    ; waited has ended (within half a minute).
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
    !insertmacro REMOVE_MADE_FOLDERS $R1
    !insertmacro DELETE_OWN_COPY
    SetErrorLevel 0
    Quit
  ${EndIf}

  ClearErrors
  ${GetOptions} $R0 "/COPY" $R1
  ${IfNot} ${Errors}
    ; The copy: $INSTDIR is the /D= its original gave.
    !insertmacro REQUIRE_PROGRAM_CLOSED "$INSTDIR"
    Return
  ${EndIf}

  ; As it was started: the installation is the folder this file is in.
  StrCpy $INSTDIR "$EXEDIR"
  GetTempFileName $R1
  Delete "$R1"
  CreateDirectory "$R1"
  ClearErrors
  CopyFiles /SILENT "$EXEPATH" "$R1"
  ${If} ${Errors}
    MessageBox MB_ICONSTOP|MB_OK "The uninstaller cannot copy itself to $R1, which it needs to run from." /SD IDOK
    RMDir "$R1"
    SetErrorLevel ${STATUS_FAILED}
    Quit
  ${EndIf}
  StrCpy $R3 ""
  ${If} ${Silent}
    StrCpy $R3 "/S "
  ${EndIf}
  ClearErrors
  ExecWait '"$R1\$EXEFILE" $R3/COPY /D=$INSTDIR' $R2
  ${If} ${Errors}
    MessageBox MB_ICONSTOP|MB_OK "The uninstaller cannot start its copy, $R1\$EXEFILE." /SD IDOK
    Delete "$R1\$EXEFILE"
    RMDir "$R1"
    SetErrorLevel ${STATUS_FAILED}
    Quit
  ${EndIf}
  ${If} $R2 != 0
    ; Nothing was removed (the program runs, or the user cancelled): neither is the copy left.
    Delete "$R1\$EXEFILE"
    RMDir "$R1"
  ${EndIf}
  SetErrorLevel $R2
  Quit
FunctionEnd

; A file that cannot be removed ends the removal there: the entry stays, so that the uninstaller
; can be run again once the reason is gone.
!macro REMOVE_FILE PATH
  System::Call 'kernel32::DeleteFileW(w "${PATH}") i .r0 ?e'
  Pop $R7
  ${If} $0 = 0
  ${AndIf} ${FileExists} "${PATH}"
    !insertmacro SYSTEM_REASON
    MessageBox MB_ICONSTOP|MB_OK "The uninstaller cannot remove ${PATH}: $R8." /SD IDOK
    SetErrorLevel ${STATUS_FAILED}
    Quit
  ${EndIf}
!macroend

; Exactly what setup made, and nothing else: the folder goes only once it is empty, so whatever a
; user put there stays.
Section "Remove"
  !insertmacro REQUIRE_PROGRAM_CLOSED "$INSTDIR"
  ClearErrors
  ReadRegStr $R1 HKLM "${UNINSTALL_KEY}" "${MADE_FOLDERS_VALUE}"

  !insertmacro REMOVE_FILE "$INSTDIR\arrays.exe"
  !insertmacro REMOVE_FILE "$INSTDIR\LICENSE.txt"
  !insertmacro REMOVE_FILE "${SHORTCUT}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  Delete "$INSTDIR\uninstall.exe"
  ${If} ${FileExists} "$INSTDIR\uninstall.exe"
    ; The uninstaller that was started waits for this copy, so its file cannot be deleted yet:
    ; a third run of this copy deletes it, and the folders, once both have ended.
    ${If} $R1 != ""
      Exec '"$EXEPATH" /AFTER /PARENTS=$R1 /D=$INSTDIR'
    ${Else}
      Exec '"$EXEPATH" /AFTER /D=$INSTDIR'
    ${EndIf}
  ${Else}
    RMDir "$INSTDIR"
    ${If} $R1 != ""
      !insertmacro REMOVE_MADE_FOLDERS $R1
    ${EndIf}
    !insertmacro DELETE_OWN_COPY
  ${EndIf}
SectionEnd
