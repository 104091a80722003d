# orvala_qt_sources(<target> <file>...) adds a folder's files to a target of the Qt side. Without Qt (ORVALA_QT off,
# as for Windows) that target does not exist, and the files are left out with it.
function(orvala_qt_sources target)
    if(ORVALA_QT)
        target_sources(${target} PRIVATE ${ARGN})
    endif()
endfunction()
