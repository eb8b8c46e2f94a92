@echo off
rem Sets up this machine as a node of a Vek cluster: copies the programs, writes the
rem node's records with vek.exe and registers the relay as a scheduled task that runs
rem with no window. Run it from an administrator's command prompt.
setlocal EnableExtensions DisableDelayedExpansion

set "NODE="
set "SHARE="
set "PROGRAMS=%ProgramFiles%\Vek"
set "DATA=C:\Vek"
set "ACCOUNT="
set "MAP="
:options
if "%~1"=="" goto :options_read
if /i "%~1"=="/?" goto :usage
if /i "%~1"=="-h" goto :usage
if /i "%~1"=="--help" goto :usage
for %%o in (/programs /data /account /map) do if /i "%~1"=="%%o" if "%~2"=="" goto :usage_error
if /i "%~1"=="/programs" (set "PROGRAMS=%~2" & shift & shift & goto :options)
if /i "%~1"=="/data" (set "DATA=%~2" & shift & shift & goto :options)
if /i "%~1"=="/account" (set "ACCOUNT=%~2" & shift & shift & goto :options)
if /i "%~1"=="/map" (set "MAP=%~2" & shift & shift & goto :options)
set "WORD=%~1"
if "%WORD:~0,1%"=="/" (
  >&2 echo setup: unknown option %1
  goto :usage_error
)
if not defined NODE (set "NODE=%~1" & shift & goto :options)
if not defined SHARE (set "SHARE=%~1" & shift & goto :options)
>&2 echo setup: extra argument %1
goto :usage_error

:options_read
if not defined NODE goto :usage_error
if not defined SHARE goto :usage_error
rem The node's name becomes a file name in the cluster-nodes folder.
if not "%NODE:\=%"=="%NODE%" goto :bad_node
if not "%NODE:/=%"=="%NODE%" goto :bad_node
if not "%NODE::=%"=="%NODE%" goto :bad_node
rem A folder given with a final backslash would end a quoted argument early.
if "%SHARE:~-1%"=="\" set "SHARE=%SHARE:~0,-1%"
if "%PROGRAMS:~-1%"=="\" set "PROGRAMS=%PROGRAMS:~0,-1%"
if "%DATA:~-1%"=="\" set "DATA=%DATA:~0,-1%"
set "VEK=%PROGRAMS%\vek.exe"
set "QUEUES=%SHARE%\Interfaces\%NODE%"

echo Copying the programs to %PROGRAMS%
xcopy /e /i /q /y "%~dp0programs" "%PROGRAMS%" >nul
if errorlevel 1 goto :failed

echo Creating the folders %DATA%, %SHARE%\Nodes and %QUEUES%
for %%f in ("%DATA%" "%SHARE%\Nodes" "%QUEUES%") do if not exist "%%~f\" mkdir "%%~f"
for %%f in ("%DATA%" "%SHARE%\Nodes" "%QUEUES%") do if not exist "%%~f\" goto :failed

echo Writing C:\FileLoc, %DATA%\STATUS and %SHARE%\Nodes\%NODE%
"%VEK%" db set C:\FileLoc STATUS "%DATA%\STATUS"
if errorlevel 1 goto :failed
"%VEK%" db set "%DATA%\STATUS" "Local ID" "%NODE%"
if errorlevel 1 goto :failed
"%VEK%" db set C:\FileLoc "VEKC PO Input" "%DATA%\Outgoing.Pof"
if errorlevel 1 goto :failed
"%VEK%" db set C:\FileLoc "VEKC Cluster Nodes" "%SHARE%\Nodes"
if errorlevel 1 goto :failed
"%VEK%" db set C:\FileLoc "Brevant interface" "%QUEUES%\Brevant.Pof"
if errorlevel 1 goto :failed
"%VEK%" db set C:\FileLoc "Brevant data" "%DATA%\BrvData"
if errorlevel 1 goto :failed
"%VEK%" db set "%SHARE%\Nodes\%NODE%" "Brevant interface" "%QUEUES%\Brevant.Pof"
if errorlevel 1 goto :failed
"%VEK%" db set "%SHARE%\Nodes\%NODE%" "User interface" "%QUEUES%\User.Pof"
if errorlevel 1 goto :failed
"%PROGRAMS%\Kemptor.exe" --install >nul
if errorlevel 1 goto :failed

if not defined ACCOUNT (
  echo No relay task registered: name the account that runs the relay with /account.
  goto :done
)
rem The relay account writes its log and the outgoing queue's side files in DATA.
icacls "%DATA%" /grant "%ACCOUNT%:(OI)(CI)M" >nul 2>&1
if errorlevel 1 >&2 echo setup: could not give %ACCOUNT% write access to %DATA%
call :write_task "%DATA%\vek-relay-task.xml"
if errorlevel 1 goto :failed
set "REGISTER=schtasks /Create /F /TN "Vek relay" /XML "%DATA%\vek-relay-task.xml" /RU "%ACCOUNT%" /RP *"
where schtasks >nul 2>&1
if errorlevel 1 (
  >&2 echo setup: this system has no schtasks: the relay task was not registered
  goto :not_registered
)
echo Registering the task "Vek relay" (asks for the password of %ACCOUNT%)
%REGISTER%
if errorlevel 1 (
  >&2 echo setup: schtasks refused the relay task
  goto :not_registered
)

:done
echo Done. Check the node with: "%VEK%" doctor
exit /b 0

rem Writes the task: started at boot under ACCOUNT's password, whether or not anyone is
rem logged on, so it runs in a session of its own and shows no window; never stopped for
rem running long (a task made with /SC stops after three days) and restarted when it fails.
rem With /map the drive of SHARE is first mapped for the task's own session.
:write_task
rem The values go into XML text with "&" as "&amp;" and quotes as "&quot;".
set "XML_PROGRAMS=%PROGRAMS:&=&amp;%"
set "XML_DATA=%DATA:&=&amp;%"
set "XML_ACCOUNT=%ACCOUNT:&=&amp;%"
set "DRIVE=%SHARE:~0,2%"
set "COMMAND_TEXT=%XML_PROGRAMS%\vek-relay.exe"
set "ARGUMENTS_TEXT=--log &quot;%XML_DATA%&quot;"
if defined MAP set "XML_MAP=%MAP:&=&amp;%"
if defined MAP set "COMMAND_TEXT=%SystemRoot%\System32\cmd.exe"
if defined MAP set "ARGUMENTS_TEXT=/c net use %DRIVE% &quot;%XML_MAP%&quot; &amp; &quot;%XML_PROGRAMS%\vek-relay.exe&quot; %ARGUMENTS_TEXT%"
rem Written line by line, each value through delayed expansion, which cmd does not parse.
setlocal EnableDelayedExpansion
if exist "%~1" del "%~1"
>> "%~1" echo ^<?xml version="1.0"?^>
>> "%~1" echo ^<Task version="1.2" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task"^>
>> "%~1" echo   ^<RegistrationInfo^>^<Description^>vek-relay: carries this node's outgoing entries to their receivers^</Description^>^</RegistrationInfo^>
>> "%~1" echo   ^<Triggers^>^<BootTrigger^>^<Enabled^>true^</Enabled^>^</BootTrigger^>^</Triggers^>
>> "%~1" echo   ^<Principals^>^<Principal id="Relay"^>^<UserId^>!XML_ACCOUNT!^</UserId^>^<LogonType^>Password^</LogonType^>^<RunLevel^>LeastPrivilege^</RunLevel^>^</Principal^>^</Principals^>
>> "%~1" echo   ^<Settings^>
>> "%~1" echo     ^<MultipleInstancesPolicy^>IgnoreNew^</MultipleInstancesPolicy^>
>> "%~1" echo     ^<DisallowStartIfOnBatteries^>false^</DisallowStartIfOnBatteries^>
>> "%~1" echo     ^<StopIfGoingOnBatteries^>false^</StopIfGoingOnBatteries^>
>> "%~1" echo     ^<StartWhenAvailable^>true^</StartWhenAvailable^>
>> "%~1" echo     ^<ExecutionTimeLimit^>PT0S^</ExecutionTimeLimit^>
>> "%~1" echo     ^<RestartOnFailure^>^<Interval^>PT1M^</Interval^>^<Count^>999^</Count^>^</RestartOnFailure^>
>> "%~1" echo   ^</Settings^>
>> "%~1" echo   ^<Actions Context="Relay"^>^<Exec^>^<Command^>!COMMAND_TEXT!^</Command^>^<Arguments^>!ARGUMENTS_TEXT!^</Arguments^>^</Exec^>^</Actions^>
>> "%~1" echo ^</Task^>
if not exist "%~1" exit /b 1
exit /b 0

:usage
call :print_usage
exit /b 0
:usage_error
call :print_usage 1>&2
exit /b 2
:print_usage
echo usage: setup.cmd NODE SHARE [/programs FOLDER] [/data FOLDER] [/account USER [/map \\SERVER\SHARE]]
echo   NODE      this node's name, its Local ID (NODEA)
echo   SHARE     the cluster's shared folder, holding Nodes and Interfaces (S:\)
echo   /programs where the programs go (default %%ProgramFiles%%\Vek)
echo   /data     this node's own files: STATUS, the outgoing queue, the board's
echo             databank, Relay.log; USER must be able to write it (default C:\Vek)
echo   /account  the account the relay task runs as (DOMAIN\name); asks for its
echo             password. Without it no task is registered.
echo   /map      the network share that SHARE's drive letter stands for: the task
echo             maps it for the relay, which does not see the drives users map
echo example:
echo   setup.cmd NODEA S:\ /account NODEA\vekrelay /map \\server\cluster
exit /b 0

:not_registered
>&2 echo        the rest is set up; register the task with:
>&2 echo        %REGISTER%
exit /b 1

:bad_node
>&2 echo setup: a node's name holds no \, / or :
exit /b 2

:failed
>&2 echo setup: failed; nothing after this step was done
exit /b 1
