// Runtime functions SDL's browser audio calls by name; a call from the page's C++ pulls them in.
mergeInto(LibraryManager.library, {
  quillast_keep_audio_runtime__deps: ["$autoResumeAudioContext", "$dynCall"],
  quillast_keep_audio_runtime: function () {},
});
