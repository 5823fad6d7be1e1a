# The interface's translations: one .ts file per language in translations/, brought up to date
# from the sources by the target update_translations (lupdate), compiled to .qm by every build
# (lrelease) into <program folder>/translations, where the program loads them from.
file(GLOB kv_ts_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/translations/kelvora_*.ts)
file(GLOB_RECURSE kv_translated_sources CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/src/*.cpp ${CMAKE_SOURCE_DIR}/src/*.h)
list(FILTER kv_translated_sources EXCLUDE REGEX "/src/swf/(format|avm1|render)/")
set_source_files_properties(${kv_ts_files} PROPERTIES OUTPUT_LOCATION ${KV_PROGRAM_DIR}/translations)
qt_add_translations(kelvora
    TS_FILES ${kv_ts_files}
    SOURCES ${kv_translated_sources}
    LUPDATE_OPTIONS -no-obsolete -locations none
    QM_FILES_OUTPUT_VARIABLE kv_qm_files)
set(KV_TS_FILES ${kv_ts_files})
set(KV_TRANSLATED_SOURCES ${kv_translated_sources})
