# Sanitizer builds, with gcc or clang. QMO_SANITIZE_ADDRESS: AddressSanitizer with the leak checker and
# UndefinedBehaviorSanitizer; QMO_SANITIZE_THREAD: ThreadSanitizer. Either instruments every target of
# the tree; the libraries underneath (Qt, GStreamer, GLib, libpulse) stay as Debian builds them.
# A report ends the process with an error, so a test with a report fails.
option(QMO_SANITIZE_ADDRESS "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(QMO_SANITIZE_THREAD "Build with ThreadSanitizer" OFF)

if(QMO_SANITIZE_ADDRESS AND QMO_SANITIZE_THREAD)
    message(FATAL_ERROR "QMO_SANITIZE_ADDRESS and QMO_SANITIZE_THREAD cannot share a build")
endif()

set(sanitizers)
if(QMO_SANITIZE_ADDRESS)
    # A real number cast to an integer it does not fit is undefined too, but -fsanitize=undefined leaves
    # that check out.
    set(sanitizers -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all)
elseif(QMO_SANITIZE_THREAD)
    set(sanitizers -fsanitize=thread)
endif()

# Shared libraries are linked with --no-undefined (QMO_NO_UNDEFINED), except where clang puts its
# sanitizer runtime into the executables only, leaving the libraries' calls into it for the executable
# to resolve. (Its shared runtime would do, but the thread one starts too late for libraries that
# allocate in their constructors.)
set(QMO_NO_UNDEFINED -Wl,--no-undefined)
if(sanitizers)
    add_compile_options(${sanitizers} -fno-omit-frame-pointer)
    add_link_options(${sanitizers})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # gcc's flow analysis sees the sanitizers' checks and warns of uninitialized values in the
        # standard library's std::function and std::regex that are not (gcc's manual warns of this).
        add_compile_options(-Wno-maybe-uninitialized)
    elseif(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        set(QMO_NO_UNDEFINED)
    endif()
endif()
unset(sanitizers)

# Test cases that cannot give a meaningful answer under AddressSanitizer, each with its reason in a
# comment; they are left out of the sanitizer build's tests only (qmo_add_test hands them to
# gtest_discover_tests). None at present: the crash test's killed child and the timing-sensitive
# recording tests pass instrumented.
set(QMO_ASAN_EXCLUDED_TESTS)
# Test cases left out of the ThreadSanitizer build's tests, each with its reason. clang 14's runtime
# aborts in its clone() interceptor (a CHECK in ForkAfter) when Qt 6.4's QProcess starts a child, so
# with clang the cases that start the sound server's script, pactl, paplay or a recorder child cannot
# run; gcc 12's runtime runs them all (its test binaries start children by fork, see
# tests/support/SanitizerOptions.cpp). The abort is a race inside that runtime, so any other case that
# runs ffprobe may meet it now and then. The runtime's suppressions are tools/sanitizers/tsan.supp.
set(QMO_TSAN_EXCLUDED_TESTS)
# How many times slower the suite runs in this build: CTest's time limits (qmo_add_test) and the test
# support's deadlines (QMO_TEST_SLOWDOWN, tests/support/MainQueue.h) are multiplied by it. Under
# ThreadSanitizer the live recordings, exports and movie reads run several times slower, and more on a
# busy machine; the deadlines only turn a hang into a failure.
set(QMO_TEST_SLOWDOWN 1)
if(QMO_SANITIZE_THREAD)
    set(QMO_TEST_SLOWDOWN 5)
endif()
if(QMO_SANITIZE_THREAD AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    list(APPEND QMO_TSAN_EXCLUDED_TESTS
        PulseFixture.OffersTheDocumentedDevicesAndDefaults
        PulseFixture.APrivateServerStopsByItsPidAndLeavesTheFixtureAlone
        PulseFixture.WritesAPlayableTone
        AudioHardware.ADeviceThatVanishedIsAnError
        AudioHardware.LoadingASinkChangesTheDeviceList
        AudioHardware.ReconnectsWhenTheServerComesBack
        AudioHardware.SettingTheDefaultOutputIsSeenByOthersAndReportedOnce
        AudioHardware.VolumeAndMuteAreSetAndReadBack
        AudioHardwareAccess.SetsTheDefaultOutputDevice
        AudioHardwareAccess.SetsVolumeAndMute
        AudioHardwareAccess.StereoVolumeOnAMonoDeviceWritesNothing
        AudioPreviewOutput.AnUnknownDeviceAtTheStartIsARuntimeError
        AudioPreviewOutput.AnUnknownDeviceChosenWhilePlayingLeavesTheSoundWhereItIs
        AudioPreviewOutput.MixesEveryConnectedInputAndLetsOneGo
        AudioPreviewOutput.PlaysToTheChosenDeviceAtItsVolume
        CaptureDeviceRegistry.FollowsTheServersDefaultSourceAndNewSources
        CaptureDeviceRegistry.RecoversAfterTheSoundServerRestarts
        CaptureDeviceRegistry.SharesOneSoundServerClientWithTheAudioHardware
        DeviceRemoval.VanishedMicrophoneEndsTheRecordingWithWhatItHas
        MovieCrashSafety.KilledRecorderLeavesAPlayableMovie
        MovieFileOutput.AacTicksDecodeAtTheirRecordedSamplesBesideTheVideo
        PulseConnection.ABlockingCallOnTheServersThreadFailsAtOnce
        PulseConnection.ARemovedObserverIsNeverCalledAgain
        PulseConnection.ReportsTheLossAndTheReturnOfItsServer
        PulseMicrophone.RecordsWhatTheMicrophoneHears
        TrackEncoder.ResampledLosslessAudioKeepsItsExactLength
        # System audio: each case starts a sound server of its own, players, recorders or programs.
        AudioCompanion.PutsTheUsersDeviceBackWhenTheApplicationIsKilledWithSystemAudioOn
        AudioCompanion.AnApplicationAlreadyGoneIsRestoredAtOnceAndBadArgumentsAreRefused
        AudioPlaythrough.StaysOnItsDeviceWhenTheDefaultOutputChanges
        SystemAudioDeviceChanger.ConfirmsTheSwitchAtTheFirstPoll
        SystemAudioDeviceChanger.EndsWithTimeoutOrCancelledWhenTheSwitchIsNotSeen
        SystemAudioDriver.TheInstallerAndUninstallerAreStartedFromTheBundleAndMissingOnesAreIgnored
        SystemAudioNotifications.ADefaultOutputChangeIsPostedOnceAndOnlyWhenItReallyChanged
        SystemAudioNotifications.BothArePostedOnceWhenTheSoundServerComesBack
        SystemAudioSetup.TurningOnPlaysTheSystemThroughTheUsersDeviceAndOffPutsItBack
        SystemAudioSetup.AStopWhileTheSwitchIsPendingLeavesTheUsersDeviceAndStartsNothing
        SystemAudioSetup.AStopWhileThePanelIsUpClosesItAndItsAnswerCountsForNothing
        SystemAudioSetup.TheRestoreIsTheLastWriteAndALateReassertIsDropped
        SystemAudioSetup.TerminationPutsTheUsersDeviceBackBeforeReturning
        SystemAudioSetup.WithTheLoopbackAlreadyTheDefaultTheUserPicksTheDevice
        SystemAudioSetup.ALateAnswerOfAnOldSetupNeverClearsTheNewerOne
        SystemAudioSetup.WithoutTheLoopbackDeviceTheSetupFails
        SystemAudioSetup.AnExitCallPutsTheUsersDeviceBack)
endif()
