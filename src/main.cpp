#include "app/run.hpp"
#include "bridge/assets.hpp"

int main(int argc, char** argv) { return zelqor::app::run(argc, argv, zelqor::bridge::embedded_page_assets()); }
