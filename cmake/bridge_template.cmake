# The bridge page's template (src/service/bridge.html) as a string in a generated header, which
# bridge.cpp includes as "service/bridge_template.h".
set(MH_GENERATED ${CMAKE_BINARY_DIR}/generated)
set(MH_BRIDGE_TEMPLATE ${MH_GENERATED}/service/bridge_template.h)
add_custom_command(
    OUTPUT ${MH_BRIDGE_TEMPLATE}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_SOURCE_DIR}/src/service/bridge.html
        -DOUTPUT=${MH_BRIDGE_TEMPLATE} -DNAME=bridgeTemplate -DNAMESPACE=service
        -P ${CMAKE_SOURCE_DIR}/cmake/embed_text.cmake
    DEPENDS ${CMAKE_SOURCE_DIR}/src/service/bridge.html ${CMAKE_SOURCE_DIR}/cmake/embed_text.cmake
    COMMENT "Embedding the bridge page template"
    VERBATIM)
target_sources(mh_core PRIVATE ${MH_BRIDGE_TEMPLATE})
target_include_directories(mh_core PRIVATE ${MH_GENERATED})
