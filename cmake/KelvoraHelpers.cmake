# kv_add_qtest(NAME name SOURCES ... [LIBS ...] [XCB])
# A QtTest suite run by CTest. Suites run offscreen unless XCB is given (pixels of web
# content need a real X server; the test script runs CTest under Xvfb).
function(kv_add_qtest)
    cmake_parse_arguments(T "XCB" "NAME" "SOURCES;LIBS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBS})
    target_compile_definitions(${T_NAME} PRIVATE
        KV_SOURCE_DIR="${CMAKE_SOURCE_DIR}" KV_PROGRAM_DIR="${KV_PROGRAM_DIR}"
        KV_BIN_DIR="${KV_BIN_DIR}" KV_CORPUS_DIR="${CMAKE_SOURCE_DIR}/../shared/swf-corpus")
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    if(T_XCB)
        set(platform "")
    else()
        set(platform "QT_QPA_PLATFORM=offscreen")
    endif()
    # The user's settings live in the XDG config folder. Tests get one that cannot exist: every
    # test starts as a first run, nothing it saves survives, and the developer's own settings
    # are never touched. Tests of the settings point the store at a folder of their own.
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${platform};QT_LOGGING_RULES=qt.webenginecontext.debug=false;XDG_CONFIG_HOME=/dev/null/kelvora-tests")
endfunction()

# kv_add_tool(name sources...): a command-line tool put in B/bin/.
function(kv_add_tool name)
    add_executable(${name} ${ARGN})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KV_BIN_DIR})
    # Every tool answers --help and --version alike (tools/common).
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tools/common)
    target_compile_definitions(${name} PRIVATE KV_TOOL_VERSION="${PROJECT_VERSION}")
endfunction()

# kv_render_svg(TARGET SVG PNG WIDTH): draws an SVG source into a PNG of that width (height from
# the drawing's aspect ratio) at build time, as one of TARGET's outputs (TARGET is part of ALL).
function(kv_render_svg target svg png width)
    add_custom_command(OUTPUT ${png}
        COMMAND kvsvgrender ${svg} ${png} ${width}
        DEPENDS ${svg} kvsvgrender
        COMMENT "Drawing ${svg}" VERBATIM)
    target_sources(${target} PRIVATE ${png})
endfunction()
