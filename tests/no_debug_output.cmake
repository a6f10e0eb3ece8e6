# Qt's debug output prints in every build type, release included, unmasked;
# the sources write through the logger. Fails on each qDebug()/qInfo() under SRC.
file(GLOB_RECURSE sources "${SRC}/*.cpp" "${SRC}/*.h")
set(found "")
foreach(source ${sources})
  file(STRINGS "${source}" lines REGEX "(^|[^A-Za-z0-9_])q(Debug|Info)[ \t]*\\(")
  foreach(line ${lines})
    string(APPEND found "${source}: ${line}\n")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "Bare debug output:\n${found}")
endif()
