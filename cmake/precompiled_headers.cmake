# Precompiled headers: Qt's and the standard library's headers are most of each
# source's compile time. Each library precompiles the ones it may use; the test
# programs share the one made for their common main. -DTCPCOM_PCH=OFF compiles
# every source on its own, which shows an include a source forgot (scripts/lint
# compiles without them too).
option(TCPCOM_PCH "Precompile Qt's and the standard library's headers" ON)

set(tcpcom_pch_core
    <algorithm> <atomic> <chrono> <cstdint> <cstring> <functional> <memory> <mutex> <optional>
    <string> <utility> <vector>
    <QByteArray> <QCoreApplication> <QDateTime> <QObject> <QString> <QStringList> <QTimer>)
set(tcpcom_pch_network <QHostAddress> <QTcpServer> <QTcpSocket> <QUdpSocket>)
set(tcpcom_pch_widgets
    <QApplication> <QCheckBox> <QComboBox> <QLabel> <QLineEdit> <QMainWindow> <QMenu>
    <QMessageBox> <QPlainTextEdit> <QPushButton> <QWidget>)
set(tcpcom_pch_tests <gtest/gtest.h> <QFile> <QProcess> <QSignalSpy> <QTemporaryDir> <QTest>)

# tcpcom_precompile(TARGET [NETWORK] [WIDGETS] [TESTS]): the core headers, and
# those of the modules named.
function(tcpcom_precompile target)
    if(NOT TCPCOM_PCH)
        return()
    endif()
    cmake_parse_arguments(P "NETWORK;WIDGETS;TESTS" "" "" ${ARGN})
    set(headers ${tcpcom_pch_core})
    foreach(module NETWORK WIDGETS TESTS)
        if(P_${module})
            string(TOLOWER ${module} name)
            list(APPEND headers ${tcpcom_pch_${name}})
        endif()
    endforeach()
    target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# tcpcom_precompile_as(TARGET OWNER): TARGET uses OWNER's precompiled headers,
# made with the same flags and modules.
function(tcpcom_precompile_as target owner)
    if(TCPCOM_PCH)
        target_precompile_headers(${target} REUSE_FROM ${owner})
    endif()
endfunction()
