# The fourteen standard fonts' metric files: font name, file stem and MD5 after
# cleaning, in the order the registry looks names up. Read by CMakeLists.txt and
# embed_afm.cmake.
set(TSY_STANDARD_AFM
  "Courier|com|3841b06ef67fd95cfabb6a800dbbc61e"
  "Courier-Bold|cob|d38e7913515423c57deeea75d6990ddc"
  "Courier-BoldOblique|cobo|94e23ad2e584d28d7f789b2e226c47bc"
  "Courier-Oblique|coo|409c72926c5487d5133395dc8beccf24"
  "Helvetica|hv|efc12090c87e9c86ab40d0919f843547"
  "Helvetica-Bold|hvb|c9bedaf857609a2c8d9771c0d6033590"
  "Helvetica-BoldOblique|hvbo|a1fbd86b2c3e2c5e039b6f5e4f535a14"
  "Helvetica-Oblique|hvo|630a8dbd9d2075a4dac7b08461a86e86"
  "Times-Roman|tir|0df26246591c886dfd4c1d48df644d90"
  "Times-Bold|tib|ecc2792695c8641952b885522b40d6ea"
  "Times-Italic|tii|bec5cee8b8010f4e4aaba6f5b68907ba"
  "Times-BoldItalic|tibi|f79550ab9f7f2c701deed9446faa133c"
  "ZapfDingbats|zd|9776c69e76a62a95f165649d9a8c5984"
  "Symbol|sy|583a5d5c74c9521211779f77af02e1c1"
)
