; The Windows installer: a per-user install that needs no administrator rights, a Start menu
; entry, an entry in the system's list of installed programs and an uninstaller.
;
; Built by scripts/build-windows (through the build's "installer" target):
;   makensis -DVERSION=<x.y.z> -DPROGRAM=<kestrow.exe> -DOUTDIR=<folder> [-DICON=<kestrow.ico>]
;            [-DSIGN=<signing command>] [-DLICENSE=<LICENSE> -DNOTICES=<THIRD_PARTY_NOTICES.txt>]
;            kestrow.nsi
; (packaging/windows/make-installer). With SIGN, the command is run on the uninstaller before it
; is packed and on the installer once it is written, so that both carry a signature. The licence
; and the third-party notices are installed beside the program.
;
; The uninstaller asks whether to remove the user's settings, cache and sign-in as well; run
; silently (/S) it keeps them unless /PURGE is given.
;
; Both first ask a running Kestrow to quit (the named event "Local\KestrowQuit", which the
; program listens for) and wait until it has ended (its single-instance mutex
; "Local\KestrowSingleInstance" goes with the process), for at most 10 seconds; it is never
; killed. If it is still running then, they say so and stop; run silently they exit with code 2.
; A silent install that closed a running Kestrow starts the new version again, in the tray.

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
!define QUIT_EVENT "Local\KestrowQuit"
!define INSTANCE_MUTEX "Local\KestrowSingleInstance"
; How long a running Kestrow is given to end once asked: 40 looks, 250 ms apart.
!define QUIT_LOOKS 40
!define QUIT_LOOK_MS 250

!ifdef SIGN
  !uninstfinalize '"${SIGN}" --as Uninstall.exe "%1"' = 0
  !finalize '"${SIGN}" "%1"' = 0
!endif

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

; What became of a running Kestrow: "none" ran, it was "closed", or it is still "running".
Var KestrowWas

; Asks a running Kestrow to quit and waits until it has ended, at most QUIT_LOOKS looks. The
; request is made again at every look: the program starts listening a moment after it takes the
; mutex, and it may be just starting.
!macro DEFINE_CLOSE_RUNNING_KESTROW un
Function ${un}CloseRunningKestrow
  Push $0
  Push $1
  StrCpy $KestrowWas "none"
  StrCpy $1 0
  ${Do}
    ; SYNCHRONIZE: only to see whether the mutex is still there.
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${INSTANCE_MUTEX}") p.r0'
    ${If} $0 P= 0
      ${Break}
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r0)'
    ${If} $1 >= ${QUIT_LOOKS}
      StrCpy $KestrowWas "running"
      ${Break}
    ${EndIf}
    StrCpy $KestrowWas "closed"
    ; EVENT_MODIFY_STATE: enough to set it.
    System::Call 'kernel32::OpenEventW(i 0x0002, i 0, w "${QUIT_EVENT}") p.r0'
    ${If} $0 P<> 0
      System::Call 'kernel32::SetEvent(p r0)'
      System::Call 'kernel32::CloseHandle(p r0)'
    ${EndIf}
    Sleep ${QUIT_LOOK_MS}
    IntOp $1 $1 + 1
  ${Loop}
  Pop $1
  Pop $0
FunctionEnd

; Closes a running Kestrow before its files are touched; when it does not end, says why the
; installer cannot go on and stops (error level 2), unless the user quits it and retries.
Function ${un}EnsureKestrowClosed
  DetailPrint "Closing ${APP} if it is running..."
  ${Do}
    Call ${un}CloseRunningKestrow
    ${If} $KestrowWas != "running"
      ${Break}
    ${EndIf}
    ${IfNot} ${Cmd} `MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${APP} is still running and did not close when asked, so its files cannot be replaced or removed.$\r$\n$\r$\nQuit ${APP} from its icon in the notification area (right-click it, then Quit), then choose Retry." /SD IDCANCEL IDRETRY`
      DetailPrint "${APP} is still running and did not close."
      SetErrorLevel 2
      Abort "${APP} is still running and did not close."
    ${EndIf}
  ${Loop}
FunctionEnd
!macroend
!insertmacro DEFINE_CLOSE_RUNNING_KESTROW ""
!insertmacro DEFINE_CLOSE_RUNNING_KESTROW "un."

Section "-Install"
  Call EnsureKestrowClosed
  SetOutPath "$INSTDIR"
  ; A program that has just ended may keep its file open for a moment longer. A file in use
  ; cannot be overwritten, but it can be moved out of the way; the new version removes it when
  ; it starts, if it cannot go here.
  Delete "$INSTDIR\kestrow.exe.old"
  ${If} ${FileExists} "$INSTDIR\kestrow.exe"
    Rename "$INSTDIR\kestrow.exe" "$INSTDIR\kestrow.exe.old"
  ${EndIf}
  File "/oname=kestrow.exe" "${PROGRAM}"
  Delete "$INSTDIR\kestrow.exe.old"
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

  ; Interactively the finish page offers to start the new version; a silent update puts back the
  ; program it closed, in the tray as Windows starts it at logon.
  ${If} ${Silent}
  ${AndIf} $KestrowWas == "closed"
    Exec '"$INSTDIR\kestrow.exe" --minimized'
  ${EndIf}
SectionEnd

; Unticked unless chosen on the page or given as /PURGE.
Section /o "un.Remove my settings, cache and sign-in" SEC_PURGE
SectionEnd

Section "-un.Uninstall"
  ; A running copy would keep syncing, and with a purge write its data folder again.
  Call un.EnsureKestrowClosed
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
