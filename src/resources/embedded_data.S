/* The build's resource package and fonts, included as they are. The build passes each file's
   path as a quoted string (never expanded by the preprocessor) and whether fonts are carried
   (LAUNCHER_EMBED_FONTS); each blob is bracketed by a begin and an end symbol. */

#define LAUNCHER_BLOB(name, path) \
  .global name##_begin;           \
  .global name##_end;             \
  .balign 16;                     \
  name##_begin:;                  \
  .incbin path;                   \
  name##_end:;                    \
  .byte 0

  .section .rodata.launcher_resources, "a", @progbits
  LAUNCHER_BLOB(launcher_resources_zip, LAUNCHER_RESOURCES_ZIP)
#if LAUNCHER_EMBED_FONTS
  LAUNCHER_BLOB(launcher_font_loma_regular, LAUNCHER_FONT_LOMA_REGULAR)
  LAUNCHER_BLOB(launcher_font_loma_bold, LAUNCHER_FONT_LOMA_BOLD)
  LAUNCHER_BLOB(launcher_font_cjk_regular, LAUNCHER_FONT_CJK_REGULAR)
  LAUNCHER_BLOB(launcher_font_cjk_bold, LAUNCHER_FONT_CJK_BOLD)
#endif

  .section .note.GNU-stack, "", @progbits
