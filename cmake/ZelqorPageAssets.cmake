# The page's files (frontend/dist), Brotli-compressed into a generated source: the library
# zelqor_page_assets defines bridge::embedded_page_assets(). Only the program links it, so the
# libraries and their tests build without a page build.

find_program(BROTLI_EXECUTABLE brotli REQUIRED)

function(zelqor_page_assets dist_dir)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/generated/embedded_page_assets.cpp)
  # Runs at every build; the script rewrites the source only when a file of dist/ changed.
  add_custom_target(zelqor_page_assets_source
    COMMAND ${CMAKE_COMMAND} -DDIST_DIR=${dist_dir} -DOUTPUT=${output} -DBROTLI=${BROTLI_EXECUTABLE}
            -P ${PROJECT_SOURCE_DIR}/cmake/EmbedPageAssets.cmake
    BYPRODUCTS ${output}
    COMMENT "Embedding the page from ${dist_dir}"
    VERBATIM)
  add_library(zelqor_page_assets STATIC ${output})
  add_dependencies(zelqor_page_assets zelqor_page_assets_source)
  target_link_libraries(zelqor_page_assets PUBLIC zelqor_bridge)
  zelqor_apply_settings(zelqor_page_assets)
endfunction()
