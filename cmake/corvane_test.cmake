# corvane_add_tests(DIR <dir> LIBS <libs...> [LABELS <labels...>] [ENV <k=v...>])
# Every test_*.cpp in DIR becomes one test executable and one CTest test,
# run on the offscreen platform with the source-tree support code linked in.
function(corvane_add_tests)
  cmake_parse_arguments(ARG "" "DIR" "LIBS;LABELS;ENV" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${ARG_DIR}/test_*.cpp)
  foreach(source IN LISTS sources)
    get_filename_component(name ${source} NAME_WE)
    get_filename_component(group ${ARG_DIR} NAME)
    set(target ${group}_${name})
    add_executable(${target} ${source})
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_link_libraries(${target} PRIVATE corvane_settings Qt6::Test ${ARG_LIBS})
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES
      LABELS "${group};${ARG_LABELS}"
      TIMEOUT 120
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;${ARG_ENV}")
  endforeach()
endfunction()
