# The suite's own libraries are shared: about two hundred test programs link
# them, and linking a shared library costs a fraction of copying the objects
# and their debug information out of a static one into every program.
set(TEXTWORK_LIBRARY_TYPE SHARED CACHE STRING "SHARED or STATIC: how the suite's own libraries are built")

# Every subsystem folder is one library made of the sources in it, so adding
# a unit needs no edit of a build file.
function(textwork_library name)
  cmake_parse_arguments(ARG "" "" "LINK" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT sources)
    # A subsystem with no units yet still links through to what it stands on.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_LINK})
    return()
  endif()
  add_library(${name} ${TEXTWORK_LIBRARY_TYPE} ${sources} ${headers})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LINK})
  # No per-library export macro: the objects compile with the same flags as
  # a static build, so the compiler cache serves either.
  set_target_properties(${name} PROPERTIES DEFINE_SYMBOL "")
  target_precompile_headers(${name} PRIVATE <QString> <QByteArray> <QList> <QStringList> <QIODevice>)
endfunction()

# Qt's meta-object compiler runs for a program only when its source declares
# a Qt object: otherwise every test program would compile an empty moc unit.
function(textwork_moc_only_if_needed target)
  set(needs_moc FALSE)
  foreach(src ${ARGN})
    file(STRINGS ${src} qt_objects REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE")
    if(qt_objects)
      set(needs_moc TRUE)
    endif()
  endforeach()
  if(NOT needs_moc)
    set_target_properties(${target} PROPERTIES AUTOMOC OFF)
  endif()
endfunction()

# Test code is compiled for a quick build rather than for speed: without the
# optimiser and with line tables only it builds in half the time, while the
# libraries it tests keep the build type's flags. The options follow the
# build type's, so they win over its -O and -g.
set(TEXTWORK_TEST_COMPILE_OPTIONS "-O0;-g1" CACHE STRING "compile options of the test programs' own sources")

# Test sources compile a few to one unit: a test source is mostly the test
# framework's and Qt's templates, instantiated and generated again in every
# unit, so eight sources in one unit build in about a third of the time of
# eight units. So the names a test source keeps to itself (its anonymous
# namespace) must not meet another's in its folder. A batch includes its
# sources by their path in the checkout, so a clone in another folder still
# reuses every cached object; it is rewritten only when its sources change.
set(TEXTWORK_TEST_BATCH_SIZE 8 CACHE STRING "test sources compiled together as one unit (1: each on its own)")

function(textwork_test_batches out target)
  set(sources ${ARGN})
  list(LENGTH sources count)
  set(batches)
  set(first 0)
  while(first LESS count)
    list(SUBLIST sources ${first} ${TEXTWORK_TEST_BATCH_SIZE} members)
    set(content "")
    foreach(src ${members})
      file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${src})
      string(APPEND content "#include \"${relative}\"\n")
    endforeach()
    math(EXPR index "${first} / ${TEXTWORK_TEST_BATCH_SIZE}")
    set(batch ${CMAKE_CURRENT_BINARY_DIR}/${target}_batch${index}.cpp)
    file(CONFIGURE OUTPUT ${batch} CONTENT "${content}" @ONLY)
    list(APPEND batches ${batch})
    math(EXPR first "${first} + ${TEXTWORK_TEST_BATCH_SIZE}")
  endwhile()
  set(${out} ${batches} PARENT_SCOPE)
endfunction()

# One test program per test folder (test_FOLDER): linking and listing one
# program per source cost a clean build more than compiling the tests did. A
# unit's tests still run on their own, through ctest -R or the program's
# --gtest_filter, and ctest still runs every test in a process of its own.
function(textwork_tests folder)
  cmake_parse_arguments(ARG "" "" "LINK" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  list(SORT tests)
  set(target test_${folder})
  if(TEXTWORK_TEST_BATCH_SIZE GREATER 1)
    textwork_test_batches(batches ${target} ${tests})
    # The sources stay in the target, for editors, but compile through the batches.
    set_source_files_properties(${tests} PROPERTIES HEADER_FILE_ONLY ON)
    add_executable(${target} ${batches} ${tests})
    # Every source but the batch counts as a header to the compiler, which
    # would warn of each fixture class in an anonymous namespace.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  else()
    add_executable(${target} ${tests})
  endif()
  textwork_moc_only_if_needed(${target} ${tests})
  target_link_libraries(${target} PRIVATE ${ARG_LINK} GTest::gtest GTest::gmock testsupport)
  target_compile_options(${target} PRIVATE ${TEXTWORK_TEST_COMPILE_OPTIONS})
  target_precompile_headers(${target} REUSE_FROM testsupport)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TEXTWORK_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()
