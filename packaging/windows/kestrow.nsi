; The Windows installer: a per-user install that needs no administrator rights, a Start menu
; entry, an entry in the system's list of installed programs and an uninstaller.
;
; Built by scripts/build-windows (through the build's "installer" target):
;   makensis -DVERSION=<x.y.z> -DPROGRAM=<kestrow.exe> -DOUTDIR=<folder> [-DICON=<kestrow.ico>]
;            [-DLICENSE=<LICENSE> -DNOTICES=<THIRD_PARTY_NOTICES.txt>] kestrow.nsi
; The licence and the third-party notices are installed beside the program.
;
; The uninstaller asks whether to remove the user's settings, cache and sign-in as well; run
; silently (/S) it keeps them unless /PURGE is given.

Unicode true
; The 64-bit stub: the 32-bit one does not start where only 64-bit Windows programs run.
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma

!ifndef VERSION | PROGRAM | OUTDIR
  !error "VERSION, PROGRAM and OUTDIR must be defined"
!endif

!define APP "Kestrow"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP}"

Name "${APP}"
OutFile "${OUTDIR}\${APP}-Setup-${VERSION}.exe"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\${APP}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${APP}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${APP} installer"
VIAddVersionKey "LegalCopyright" "${APP}"

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "Sections.nsh"

!ifdef ICON
  !define MUI_ICON "${ICON}"
  !define MUI_UNICON "${ICON}"
!endif
!define MUI_FINISHPAGE_RUN "$INSTDIR\kestrow.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start ${APP}"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!define MUI_COMPONENTSPAGE_TEXT_TOP "Kestrow will be removed from this computer; your saves stay where they are."
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

Section "-Install"
  SetOutPath "$INSTDIR"
  ; A running copy cannot be overwritten, but it can be moved out of the way: an update
  ; installs while the program that started it is still open.
  Delete "$INSTDIR\kestrow.exe.old"
  ${If} ${FileExists} "$INSTDIR\kestrow.exe"
    Rename "$INSTDIR\kestrow.exe" "$INSTDIR\kestrow.exe.old"
  ${EndIf}
  File "/oname=kestrow.exe" "${PROGRAM}"
  Delete /REBOOTOK "$INSTDIR\kestrow.exe.old"
  !ifdef LICENSE
    File "/oname=LICENSE.txt" "${LICENSE}"
  !endif
  !ifdef NOTICES
    File "/oname=THIRD_PARTY_NOTICES.txt" "${NOTICES}"
  !endif
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  CreateShortcut "$SMPROGRAMS\${APP}.lnk" "$INSTDIR\kestrow.exe"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${APP}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${APP}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kestrow.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Unticked unless chosen on the page or given as /PURGE.
Section /o "un.Remove my settings, cache and sign-in" SEC_PURGE
SectionEnd

Section "-un.Uninstall"
  ; The program removes what it put in place itself: its start-with-Windows entry and, when
  ; chosen, the stored sign-in token and its data folder.
  ${If} ${SectionIsSelected} ${SEC_PURGE}
    ExecWait '"$INSTDIR\kestrow.exe" --uninstall --purge'
  ${Else}
    ExecWait '"$INSTDIR\kestrow.exe" --uninstall'
  ${EndIf}

  Delete "$SMPROGRAMS\${APP}.lnk"
  Delete /REBOOTOK "$INSTDIR\kestrow.exe"
  Delete "$INSTDIR\kestrow.exe.old"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\THIRD_PARTY_NOTICES.txt"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir /REBOOTOK "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

Function un.onInit
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/PURGE" $R1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SEC_PURGE}
  ${EndIf}
FunctionEnd
